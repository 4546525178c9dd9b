// The game-services buttons of the menu and the usage events kept in the store.
#include "menu_fixture.hpp"

#include "services/Mirvalo.hpp"
#include "services/StoredAnalytics.hpp"

namespace {
namespace keys = settings::keys;

TEST_F(MenuFixture, WithoutSignUpOnlyTheConnectButtonShows) {
    MakeAndOpen();
    EXPECT_TRUE(Active("ConnectToGoogleB"));
    EXPECT_FALSE(Active("AchievementsB"));
    EXPECT_FALSE(Active("LeaderBoardB"));
    // Without the stored sign-up the start must not call the service at all, not even to try a
    // sign-in.
    EXPECT_TRUE(services_.calls.empty());
}

TEST_F(MenuFixture, SignedUpUsersAreSignedInAtStart) {
    Make();
    settings::write(S(), keys::ConToGoogle, 1);
    Open();
    EXPECT_FALSE(Active("ConnectToGoogleB"));
    EXPECT_TRUE(Active("AchievementsB"));
    EXPECT_TRUE(Active("LeaderBoardB"));
    // Exactly one: the start signs in once and does not repeat it.
    EXPECT_EQ(services_.Of("SignIn").size(), 1u);
    EXPECT_TRUE(services_.Of("IncrementAchievement").empty()); // no report at the automatic sign-in
    ASSERT_TRUE(Click("LeaderBoardB"));
    ASSERT_TRUE(Click("AchievementsB"));
    EXPECT_EQ(services_.Of("ShowLeaderboards").size(), 1u);
    EXPECT_EQ(services_.Of("ShowAchievements").size(), 1u);
}

TEST_F(MenuFixture, AFailedAutomaticSignInIsWrittenIntoTheRulesText) {
    Make();
    settings::write(S(), keys::ConToGoogle, 1);
    // Makes the sign-in operation itself fail, unlike the test further down in which the player's
    // sign-in merely does not succeed.
    services_.fail_op = "SignIn";
    Open();
    EXPECT_FALSE(TextOf("RulesText").empty());
    // The usual rules text must have given way to the error, so being non-empty alone would prove
    // nothing.
    EXPECT_NE(TextOf("RulesText"), M().languageData->RulesText[0]);
    EXPECT_TRUE(Active("Main")); // the start went on
    EXPECT_FALSE(Active("AchievementsB"));
}

// The beginner's progress is expected for a count of exactly 1; 0 and 7 are the cases on either
// side of it.
struct ReportCase {
    int games;
    bool beginner;
};

class SignInReport : public MenuFixture, public ::testing::WithParamInterface<ReportCase> {};

// Stores the counts of an earlier time without sign-up, then signs in by the button. What was
// counted until then has to be reported afterwards, unlike at the automatic sign-in, which reports
// nothing.
TEST_P(SignInReport, FirstSignInFromTheButtonReportsWhatWasCounted) {
    Make();
    settings::write(S(), keys::WINSXXX, 5);
    settings::write(S(), keys::ONLINEWINSXXX, 2);
    settings::write(S(), keys::Games, GetParam().games);
    settings::write(S(), keys::NEWS, 1);
    Open();
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    EXPECT_EQ(settings::read(S(), keys::ConToGoogle), 1);
    EXPECT_FALSE(Active("ConnectToGoogleB"));
    EXPECT_TRUE(Active("AchievementsB"));
    EXPECT_TRUE(Active("NicknameFromGoogle"));
    // Counts calls, not amounts: each win is reported by a call of its own, so 5 offline wins mean
    // five calls for each of the two offline achievements.
    auto count = [&](std::string_view id) {
        int n = 0;
        for (const auto& c : services_.Of("IncrementAchievement"))
            n += c.id == id ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count(Mirvalo::achievement_offline_experte), 5);
    EXPECT_EQ(count(Mirvalo::achievement_offline_profi), 5);
    EXPECT_EQ(count(Mirvalo::achievement_online_experte), 2);
    EXPECT_EQ(count(Mirvalo::achievement_online_profi), 2);
    EXPECT_EQ(count(Mirvalo::achievement_kenner), GetParam().games);
    const auto scores = services_.Of("ReportScore");
    // The order is part of the check: the offline score goes first, then the online one.
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].id, Mirvalo::leaderboard_offline_siege);
    EXPECT_EQ(scores[0].value, 5);
    EXPECT_EQ(scores[1].id, Mirvalo::leaderboard_online_siege);
    EXPECT_EQ(scores[1].value, 2);
    EXPECT_EQ(services_.Of("ReportProgress").size(), GetParam().beginner ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Menu, SignInReport,
                         ::testing::Values(ReportCase{7, false}, ReportCase{1, true},
                                           ReportCase{0, false}));

TEST_F(MenuFixture, AlreadySignedInAtTheButtonOnlyUpdatesTheButtons) {
    MakeAndOpen();
    // Set after Open(), so the menu still shows the connect button although the service is already
    // signed in.
    services_.signed_in = true;
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    // The key must be absent, not just 0: this path stores no sign-up and so makes no report
    // either.
    EXPECT_FALSE(S().has("ConToGoogle"));
    EXPECT_TRUE(services_.Of("IncrementAchievement").empty());
    EXPECT_TRUE(Active("LeaderBoardB"));
}

TEST_F(MenuFixture, FailedSignInFromTheButtonKeepsItShown) {
    MakeAndOpen();
    services_.sign_in_succeeds = false;
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    EXPECT_TRUE(Active("ConnectToGoogleB"));
    EXPECT_FALSE(Active("AchievementsB"));
    // A failure must not be remembered as a sign-up, or the next start would try to sign in by
    // itself.
    EXPECT_FALSE(S().has("ConToGoogle"));
}

TEST_F(MenuFixture, NicknameFromTheAccount) {
    MakeAndOpen();
    services_.user_name = "Greta";
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    EXPECT_TRUE(Active("NicknameFromGoogle"));
    M().NickNameFromGoogle(); // its button lies on the online page, open only with a network
                              // service
    EXPECT_EQ(settings::read(S(), keys::NICKNAME), "Greta");
}

// The app's own analytics: events are kept in the store only with consent.
class StoredEvents : public MenuFixture {
protected:
    // Stops short of Open(), so that each test can write its settings first and the hook is in
    // place before the menu starts. Events take their time from the engine's clock.
    void SetUp() override {
        Make();
        stored_ = std::make_unique<StoredAnalytics>(S(), [this] { return E().now(); });
        usageHook_ = stored_.get();
    }
    std::unique_ptr<StoredAnalytics> stored_;
};

TEST_F(StoredEvents, NothingIsKeptWithoutConsent) {
    Open();
    // With consent this click is logged as StartGame, so an empty log here is due to the missing
    // consent.
    ASSERT_TRUE(Click("SingelPlayerB"));
    EXPECT_TRUE(stored_->Events().empty());
    EXPECT_EQ(settings::read(S(), keys::AnalyticsEvents), "");
}

TEST_F(StoredEvents, WithConsentEventsAreKeptWithNameDataAndTime) {
    settings::write(S(), keys::A, 1);
    settings::write(S(), keys::Games, 21);
    Open();
    // Lets some time pass, so that the time checked below is later than the menu's start.
    E().run_for(400);
    M().FeedbackOpenClick();
    // Quotes and a two-byte umlaut have to survive being written to the log and read back.
    M().Feedback->set("Karten \"h\xC3\xA4ngen\"");
    ASSERT_TRUE(Click("SendB"));
    ASSERT_TRUE(Click("SingelPlayerB"));
    const auto events = stored_->Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "BugFeedback");
    EXPECT_EQ(events[0].values, (Analytics::Values{{"Text", "Karten \"h\xC3\xA4ngen\""}}));
    EXPECT_EQ(events[0].time_ms, E().now());
    EXPECT_EQ(events[1].name, "StartGame");
    EXPECT_EQ(events[2].name, "ZwanzigGames");
    stored_->Clear();
    EXPECT_TRUE(stored_->Events().empty());
}

TEST_F(StoredEvents, TheLogStaysBoundedAndKeepsTheNewest) {
    // Switches the log on directly; this test opens no menu that would read the consent.
    stored_->SetCollection(true);
    for (int i = 0; i < 3000; ++i)
        stored_->CustomEvent("E" + std::to_string(i));
    EXPECT_LE(settings::read(S(), keys::AnalyticsEvents).size(), StoredAnalytics::kMaxLogBytes);
    const auto events = stored_->Events();
    ASSERT_FALSE(events.empty());
    // When the log is full the oldest events go, so the last one written must still be at the end.
    EXPECT_EQ(events.back().name, "E2999");
    // Guards against a trim that keeps within the limit by throwing nearly everything away.
    EXPECT_GT(events.size(), 500u);
}

TEST_F(StoredEvents, ADamagedLineIsSkipped) {
    // One whole line, one that is not JSON and one cut off in the middle; only the first counts.
    // It is written after the log object was made, so Events() has to read the store itself.
    settings::write(S(), keys::AnalyticsEvents, "{\"name\":\"A\",\"time\":1}\nnot json\n{\"nam");
    const auto events = stored_->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "A");
    EXPECT_EQ(events[0].time_ms, 1);
}

} // namespace
