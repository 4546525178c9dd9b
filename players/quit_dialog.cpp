// The quit dialog: the back key or the menu button opens it, no closes it, yes leaves the table.
#include "players/playerControll.hpp"

#include "services/GameServices.hpp"
#include "services/Mirvalo.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"

#include <exception>

void playerControll::Update() {
    if (mainstapel && mainstapel->Engine().back_pressed()) BackClick_();
}

void playerControll::BackClick_() {
    if (QuitPanel) QuitPanel->transform().set_local_scale({1, 1, 1});
    if (Control) Control->set_active(false);
}

void playerControll::NEINClick_() {
    if (QuitPanel) QuitPanel->transform().set_local_scale({0, 0, 0});
    // Active again; it stays invisible while the turn logic keeps it scaled to 0.
    if (Control) Control->set_active(true);
}

void playerControll::JAClick_() {
    if (!mainstapel) return;
    main& t = *mainstapel;
    if (t.OnlineGame && t.Net) t.Net->Disconnect();
    // Leaving an online game after being placed (not first) before its end still counts the game.
    if (t.OnlineGame && t.ThisOnlinePlayerRank != -1 && t.ThisOnlinePlayerRank != 1 && !t.GameEnd) {
        settings::increment(t.Store(), settings::keys::Games);
        if (t.Services) {
            // A failing service must not keep the player at the table.
            try {
                t.Services->IncrementAchievement(Mirvalo::achievement_kenner, 1, IgnoreResult);
            } catch (const std::exception& e) {
                t.Log().warning("JAClick_: {}", e.what());
            }
            try {
                t.Services->ReportProgress(Mirvalo::achievement_beginner, 100, IgnoreResult);
            } catch (const std::exception& e) {
                t.Log().warning("JAClick_: {}", e.what());
            }
        }
    }
    t.Engine().load_scene(0);
}
