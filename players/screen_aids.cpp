// The local player's screen aids: the scene start, the automatic pass countdown of an online
// turn and the quit dialog.
#include "players/playerControll.hpp"

#include "services/GameServices.hpp"
#include "services/Mirvalo.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"

#include <fmt/format.h>

#include <exception>

void playerControll::Start() {
    // Class-wide state lives per engine instance; a new game scene starts it afresh.
    ResetStatics();
    Timerstart = false;
    if (EmoteButton && mainstapel &&
        settings::read(mainstapel->Store(), settings::keys::ONLINEGAme) == "1")
        EmoteButton->set_active(true);
    SchiebenBText = SchiebenBText_;
    AlleTauschenBText = AlleTauschenBText_;
    Control = Control_;
    MainStapelStatic = mainstapel;
    MyCard1_ = MyCard1;
    MyCard2_ = MyCard2;
    MyCard3_ = MyCard3;
    MidCard1_ = MidCard1;
    MidCard2_ = MidCard2;
    MidCard3_ = MidCard3;
    ButtonToDisable = ButtonToDisable_;
    InfoText = InfoText_;
    AutomaticWipe = AutomaticWipe_;
    StaticEmoteButton = EmoteButton;
    staticEmoteMenue = EmoteMenue;
    Instance = this;
    Lives = 3;
}

void playerControll::Update() {
    if (mainstapel && mainstapel->Engine().back_pressed()) BackClick_();
}

void playerControll::FixedUpdate() {
    if (!Timerstart || !MainStapelStatic) return;
    main& t = *MainStapelStatic;
    const std::int64_t remaining = TimerstartTime - t.Engine().now();
    if (remaining < 10000 && AutomaticWipe) {
        const auto L = static_cast<std::size_t>(t.LanguageNumber == 1 ? 1 : 0);
        // Whole seconds, truncated toward zero.
        AutomaticWipe->text =
            fmt::format("{0}{1} {2}", t.Texts->AutoPassIn[L], remaining / 1000, t.Texts->Sec[L]);
    }
    if (remaining <= 0) {
        Timerstart = false;
        Schieben();
    }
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
