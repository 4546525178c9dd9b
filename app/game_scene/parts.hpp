#pragma once

// The parts of the game scene, each building its own objects and filling its own fields of the
// table controller and the player's controller. BuildGameScene calls them in the order the
// objects were always created in: it is the order they are drawn in where nothing else decides.
#include "app/game_scene.hpp"

#include "engine/object.hpp"
#include "engine/widgets.hpp"

#include <array>

class RoomNetwork;

namespace game_scene {

// Where the seats 1..4 stand along the top (world x); their hearts lie above them.
inline constexpr float kSeatX[4] = {-4.22f, -2.212f, -0.24f, 1.76f};

// How the panels of a look are filled and written on.
struct PanelLook {
    int look = 1;
    engine::Color ground;
    engine::Color ink;
    float inset = 0; // the ground stays this far inside the panel's rounded frame
};
PanelLook PanelLookOf(int look);

// The table's two looks: the backgrounds, and the old look's pictures the table switches to.
void BuildBackgrounds(engine::Scene& scene, main& table);
// The seats along the top: boxes, frames, names and their plates, turn markers, the notices of
// a departed or reconnecting player.
void BuildSeats(engine::Scene& scene, main& table, int look);
// Keeps the name of a departed seat beside its notice.
void BindSeatNotices(engine::Scene& scene, main& table);
// Brings the name plates up when the names take their seats' signal colours.
void ShowNamePlates(const main& t, engine::Scene& scene);
// The hearts, the 32 cards and the stack, the cards' flips and their sounds.
void BuildCardsAndHearts(engine::Scene& scene, main& table);

// The labels of the notices that follow the table rather than being written by it.
struct NoticeLabels {
    engine::Text* knocker = nullptr;
    engine::Text* handValue = nullptr; // null when the player keeps it hidden
    // Who knocked, by seat (0 the player offline).
    std::array<engine::Text*, 5> knocked{};
};
// Mixed, knocked, passed, whose turn, the connection, the player's hand value.
NoticeLabels BuildNotices(engine::Scene& scene, main& table);
// Keeps the labels that follow the table up to date.
void BindNoticeLabels(engine::Scene& scene, main& table, const NoticeLabels& labels);

// The round-end panel: the title, the places, continue or restart and back to the menu.
struct RoundEndPanel {
    engine::GameObject& panel;
    // In keyboard focus order: continue, a new game, back to the menu.
    std::array<engine::GameObject*, 3> items;
};
RoundEndPanel BuildRoundEnd(engine::Scene& scene, main& table, const PanelLook& look);

// The local player's action panel, in keyboard focus order: the own cards, the middle cards,
// knock, exchange all, pass.
using ActionItems = std::array<engine::GameObject*, 9>;
struct ActionPanel {
    playerControll& pc;
    engine::GameObject& control;
    ActionItems items;
};
// The local player's controller and its action panel.
ActionPanel BuildActionPanel(engine::Scene& scene, main& table, int look);
// The player's own lines (the turn's hint, the automatic pass) and the emotes.
void BuildPlayerTexts(engine::Scene& scene, main& table, playerControll& pc);

class KeyboardPlay;
// Keyboard play on the action panel and the round-end panel: their focus frames.
KeyboardPlay& BuildKeyboardPlay(engine::Scene& scene, engine::GameObject& control,
                                const ActionItems& items, const RoundEndPanel& roundEnd);
// Keeps the focus frame in place and sends the window's keys to it.
void BindKeyboardPlay(engine::Scene& scene, KeyboardPlay& keys);

// The quit dialog and the button back to the menu.
void BuildQuitDialog(engine::Scene& scene, main& table, playerControll& pc, const PanelLook& look);

// An online game's room network, when the game is online; null otherwise.
RoomNetwork* BuildNetwork(engine::Scene& scene, const GameSceneHooks& hooks, main& table,
                          playerControll& pc);

} // namespace game_scene
