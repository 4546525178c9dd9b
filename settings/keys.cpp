/*
 * Keeps and clears the stored place in an online game, taking the token as the mark of the whole
 * place: while it is unchanged, only the expiry is rewritten.
 */
#include "settings/keys.hpp"

namespace settings {

void keep_rejoin_place(engine::SettingsStore& s, std::string_view server, std::string_view room,
                       int actor, std::string_view token, std::int64_t until_unix_seconds) {
    if (read(s, keys::RejoinToken) != token) {
        write(s, keys::RejoinServer, server);
        write(s, keys::RejoinRoom, room);
        write(s, keys::RejoinActor, actor);
        write(s, keys::RejoinToken, token);
    }
    write(s, keys::RejoinUntil, std::to_string(until_unix_seconds));
}

void forget_rejoin_place(engine::SettingsStore& s) {
    // Only an empty token together with "0" counts as already forgotten; a leftover expiry alone
    // still clears all five keys.
    if (read(s, keys::RejoinToken).empty() && read(s, keys::RejoinUntil) == "0") return;
    write(s, keys::RejoinServer, "");
    write(s, keys::RejoinRoom, "");
    write(s, keys::RejoinActor, 0);
    write(s, keys::RejoinToken, "");
    write(s, keys::RejoinUntil, "0");
}

} // namespace settings
