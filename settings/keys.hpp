#pragma once

#include "engine/settings_store.hpp"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

// The one table of every stored key, with its kind and the default its readers pass. Game code
// reads and writes the store only through these, so no key is spelled twice.
namespace settings {

struct IntKey {
    std::string_view name;
    int fallback;
};
struct FloatKey {
    std::string_view name;
    float fallback;
};
struct StringKey {
    std::string_view name;
    std::string_view fallback;
};

namespace keys {
// 0 English, 1 German; read with -1 to see whether it was ever chosen.
inline constexpr IntKey Language{"Language", -1};
// Usage-analytics consent, 1 or 0; -1 until the consent page was answered.
inline constexpr IntKey A{"A", -1};
inline constexpr IntKey Games{"Games", 0};
inline constexpr IntKey NEWS{"NEWS", 0};
inline constexpr IntKey Des{"Des", 1};
inline constexpr FloatKey ANIMSPEED{"ANIMSPEED", 0.5f};
inline constexpr IntKey PC{"PC", 0};
inline constexpr IntKey GI{"GI", 0};
inline constexpr IntKey Player{"Player", 3};
inline constexpr StringKey SpezialPlayerLost{"SpezialPlayerLost", "0"};
inline constexpr StringKey FEUER{"FEUER", "1"};
inline constexpr StringKey SCHIEBEN{"SCHIEBEN", "1"};
inline constexpr StringKey SOUND{"SOUND", "1"};
inline constexpr StringKey SaveGame{"SaveGame", ""};
inline constexpr StringKey ONLINEGAme{"ONLINEGAme", "0"};
inline constexpr StringKey FILLwithKI{"FILLwithKI", "0"};
inline constexpr StringKey MultiplayerPlayerGameEnd{"MultiplayerPlayerGameEnd", "0"};
inline constexpr StringKey NICKNAME{"NICKNAME", ""};
inline constexpr StringKey ROOMNAME{"ROOMNAME", ""};
inline constexpr IntKey ConToGoogle{"ConToGoogle", 0};
inline constexpr IntKey WINSXXX{"WINSXXX", 0};
// The last letter is U+00D6; a key without it is another key.
inline constexpr IntKey ONLINEWINSXXX{"ONLINEWINSXXX\xC3\x96", 0};
inline constexpr StringKey FirstTime{"FirstTime", "0"};
// The statistics page's counters, all counted at a game's end. A store from before them lacks
// the two game counters (read -1): the menu seeds them once from "Games" and the win counters.
inline constexpr IntKey OfflineGames{"OfflineGames", -1};
// Online games in public rooms: the games whose wins ONLINEWINSXXX counts.
inline constexpr IntKey OnlineGames{"OnlineGames", -1};
// Games won in a row, offline and online, up to the last game; and the longest such run.
inline constexpr IntKey WinStreak{"WinStreak", 0};
inline constexpr IntKey BestWinStreak{"BestWinStreak", 0};
// How well the computer players play, chosen in the options: 0 Easy, 1 Normal, 2 Strong. A store
// without it plays Normal.
inline constexpr IntKey KILevel{"KILevel", 1};
// The level the running offline game was started with, kept beside "SaveGame" (whose fields stay
// as they are) and written when the game starts; a store without it resumes at Normal.
inline constexpr IntKey KIGameLevel{"KIGameLevel", 1};

// Addresses and service settings the game leaves to its operators.
// "file:NAME" is a page shipped with the game, in its pages folder.
inline constexpr StringKey PrivacyPolicyUrl{"PrivacyPolicyUrl", "file:privacy-policy.html"};
// Mirvalo is in no app store: the rating buttons open the shipped page about the game.
inline constexpr StringKey StorePageUrl{"StorePageUrl", "file:about.html"};
// No mailbox of ours: the mail program opens with the subject and the text, and the player
// chooses whom to send it to.
inline constexpr StringKey FeedbackMail{"FeedbackMail", ""};
inline constexpr StringKey LegalNotesUrl{"LegalNotesUrl", "file:legal-notes.html"};
// Usage events kept while collection is on, one JSON line each, until they are delivered.
inline constexpr StringKey AnalyticsEvents{"AnalyticsEvents", ""};
inline constexpr StringKey ServerAddress{"ServerAddress", "ws://127.0.0.1:27031"};
// Show the player's own hand value beside the hand, 1 or 0.
inline constexpr IntKey ShowHandValue{"ShowHandValue", 1};
// The window fills the screen, 1 or 0.
inline constexpr IntKey Fullscreen{"Fullscreen", 0};
// Why the last online game ended early, for the menu to tell once: "" none, "ConnectionLost",
// "LeftRoom".
inline constexpr StringKey OnlineNotice{"OnlineNotice", ""};
// The place of this app's player in the online game under way, kept so that the app can take
// it back after a restart: the server, the room, the player and the ticket's token, and until
// when (unix seconds, as text) the room keeps it. Empty when there is none.
inline constexpr StringKey RejoinServer{"RejoinServer", ""};
inline constexpr StringKey RejoinRoom{"RejoinRoom", ""};
inline constexpr IntKey RejoinActor{"RejoinActor", 0};
inline constexpr StringKey RejoinToken{"RejoinToken", ""};
inline constexpr StringKey RejoinUntil{"RejoinUntil", "0"};
// "1" from the menu's rejoin to the game scene: the table starts by waiting for the master's.
inline constexpr StringKey RejoinStart{"RejoinStart", "0"};
// The game service: its address, and the session of the signed-in account (never the
// password). The expiry is unix seconds, as text: it outgrows an int in 2038.
inline constexpr StringKey ServicesAddress{"ServicesAddress", "http://127.0.0.1:27032"};
inline constexpr StringKey ServicesToken{"ServicesToken", ""};
inline constexpr StringKey ServicesTokenExpires{"ServicesTokenExpires", "0"};
inline constexpr StringKey ServicesUserName{"ServicesUserName", ""};
} // namespace keys

inline int read(const engine::SettingsStore& s, IntKey k) {
    return s.get_int(k.name, k.fallback);
}
inline int read(const engine::SettingsStore& s, IntKey k, int fallback) {
    return s.get_int(k.name, fallback);
}
inline float read(const engine::SettingsStore& s, FloatKey k) {
    return s.get_float(k.name, k.fallback);
}
inline std::string read(const engine::SettingsStore& s, StringKey k) {
    return s.get_string(k.name, k.fallback);
}
inline bool write(engine::SettingsStore& s, IntKey k, int v) {
    return s.set_int(k.name, v);
}
inline bool write(engine::SettingsStore& s, FloatKey k, float v) {
    return s.set_float(k.name, v);
}
inline bool write(engine::SettingsStore& s, StringKey k, std::string_view v) {
    return s.set_string(k.name, v);
}
// The place of an online game kept for a restart (the Rejoin* keys): written, the fixed part
// only when it changed (every write reaches the disk); and forgotten.
void keep_rejoin_place(engine::SettingsStore& s, std::string_view server, std::string_view room,
                       int actor, std::string_view token, std::int64_t until_unix_seconds);
void forget_rejoin_place(engine::SettingsStore& s);
// A string switch: "1" on.
inline bool is_on(const engine::SettingsStore& s, StringKey k) {
    return read(s, k) == "1";
}
// Counters are read with 0, increased and written back in one step; one at the top of an int
// (a damaged store) stays there.
inline int increment(engine::SettingsStore& s, IntKey k) {
    const int was = s.get_int(k.name, 0);
    const int v = was < INT_MAX ? was + 1 : was;
    s.set_int(k.name, v);
    return v;
}

} // namespace settings
