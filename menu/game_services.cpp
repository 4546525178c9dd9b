// The sign-in button, the automatic sign-in at menu start and the service's own screens.
#include "menu/menue.hpp"

#include "menu/sign_in_dialog.hpp"

#include "services/GameServices.hpp"
#include "services/Mirvalo.hpp"
#include "settings/keys.hpp"

#include <exception>

namespace {
void Activate(engine::GameObject* o, bool on) {
    if (o) o->set_active(on);
}
} // namespace

void menue::OnConnectionReponse(bool authenticated) {
    if (authenticated) {
        Activate(NicknameFromGoogle, true);
        Activate(LeaderBoardB, true);
        Activate(AchievementsB, true);
    } else {
        Activate(AchievementsB, false);
        Activate(LeaderBoardB, false);
    }
}

void menue::AutomaticSignIn() {
    if (settings::read(Store(), settings::keys::ConToGoogle) != 1) {
        Activate(ConnectToGoogleB, true);
        return;
    }
    if (!Services) return;
    try {
        Services->Activate();
        Services->SetDebugLogging(true);
        const bool signedIn = Services->IsSignedIn();
        OnConnectionReponse(signedIn);
        if (signedIn) return;
        // The answer may come after the menu was left; then nobody is told.
        Services->SignIn([this, alive = std::weak_ptr<bool>(alive_)](bool success) {
            if (alive.expired()) return;
            // A session the service no longer knows (expired, or given up) cannot come back by
            // itself: the button leads to the dialog again. An unreachable service keeps it.
            Activate(ConnectToGoogleB, !success && Services->NeedsCredentials());
            OnConnectionReponse(success);
        });
    } catch (const std::exception& e) {
        if (RulesText) RulesText->text = e.what();
    }
}

void menue::ConnectToGoogleClick() {
    if (!Services) return;
    Services->SetDebugLogging(true);
    Services->Activate();
    const bool signedIn = Services->IsSignedIn();
    OnConnectionReponse(signedIn);
    if (signedIn) return;
    // Without a session of its own the client needs an account first: the dialog asks for it,
    // and the sign-in below follows once the dialog has one.
    if (AccountDialog && Services->NeedsCredentials()) {
        AccountDialog->Open([this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired()) SignInFromButton();
        });
        return;
    }
    SignInFromButton();
}

void menue::SignInFromButton() {
    // Signing in again after a lost session reports nothing: what was counted since the first
    // sign-in has been reported at each game's end.
    const bool first = settings::read(Store(), settings::keys::ConToGoogle) != 1;
    Services->SignIn([this, first, alive = std::weak_ptr<bool>(alive_)](bool success) {
        if (alive.expired()) return;
        if (success) {
            settings::write(Store(), settings::keys::ConToGoogle, 1);
            Activate(ConnectToGoogleB, false);
            if (first) SignInReport();
        }
        OnConnectionReponse(success);
    });
}

// What was counted while nobody was signed in, reported in one go; one request per step.
void menue::SignInReport() {
    auto& store = Store();
    auto& gs = *Services;
    const int wins = settings::read(store, settings::keys::WINSXXX);
    const int onlineWins = settings::read(store, settings::keys::ONLINEWINSXXX);
    const int games = settings::read(store, settings::keys::Games);
    for (int i = 0; i < wins; ++i) {
        gs.IncrementAchievement(Mirvalo::achievement_offline_experte, 1, IgnoreResult);
        gs.IncrementAchievement(Mirvalo::achievement_offline_profi, 1, IgnoreResult);
    }
    for (int i = 0; i < onlineWins; ++i) {
        gs.IncrementAchievement(Mirvalo::achievement_online_experte, 1, IgnoreResult);
        gs.IncrementAchievement(Mirvalo::achievement_online_profi, 1, IgnoreResult);
    }
    gs.ReportScore(wins, Mirvalo::leaderboard_offline_siege, IgnoreResult);
    gs.ReportScore(onlineWins, Mirvalo::leaderboard_online_siege, IgnoreResult);
    for (int i = 0; i < games; ++i)
        gs.IncrementAchievement(Mirvalo::achievement_kenner, 1, IgnoreResult);
    if (games == 1) gs.ReportProgress(Mirvalo::achievement_beginner, 100, IgnoreResult);
}

void menue::ShowAAchievementsB() {
    if (Services) Services->ShowAchievements();
}

void menue::ShowLeaderboard() {
    if (!Services) return;
    try {
        Services->ShowLeaderboards();
    } catch (const std::exception& e) {
        if (RulesText) RulesText->text = e.what();
    }
}

void menue::NickNameFromGoogle() {
    if (Services && NickNameField) NickNameField->set(Services->UserName());
}
