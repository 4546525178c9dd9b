// The local player's aids of an online turn that run without a network: the automatic pass
// countdown and the emotes, with a recording stand-in for the network.
#include "players_fixture.hpp"

#include "services/recording.hpp"
#include "settings/keys.hpp"

#include <gtest/gtest.h>

namespace {

// One remote call as the table issued it, kept whole so that a test can compare its target and
// parameters as well as its name.
struct Call {
    std::string name;
    RpcTarget target;
    std::vector<RpcValue> params;
};

// Keeps what the table sends and delivers nothing back, so a test sees only the local peer's side
// of a turn. The sync calls do nothing.
struct RecordingNet : TableNetwork {
    std::vector<Call> calls;
    std::vector<float> points;
    int disconnects = 0;
    void Disconnect() override { ++disconnects; }
    void Rpc(const std::string& name, RpcTarget target, std::vector<RpcValue> params) override {
        calls.push_back({name, target, std::move(params)});
    }
    int PlayerCount() const override { return 2; }
    void SyncData(main&) override {}
    void SyncAllCardsData(main&) override {}
    void setCradsdata(main&) override {}
    void Setvariablen(main&) override {}
    void SetPoints(float value) override { points.push_back(value); }
    // Reads the static seat, so a test that sets Playernumber has set the network's seat too.
    int LocalSeat() const override { return playerControll::Playernumber; }
    // Tells only whether the call was made at least once; count, order and parameters have to be
    // read from calls.
    bool Sent(const std::string& name) const {
        for (const auto& c : calls)
            if (c.name == name) return true;
        return false;
    }
};

// Seat 1 of an online table whose master is another peer.
std::int64_t StartOnlineTurn(PlayersTable& f, RecordingNet& net) {
    f.t->OnlineGame = true;
    f.t->Net = &net;
    playerControll::Playernumber = 1;
    // The hand goes into the table's list for seat 1 and not into the static cards; the countdown
    // test checks that it arrives there once the turn has started.
    f.t->OnlinePlayer1Cards = {28, 24, 17};
    f.Middle({20, 21, 26});
    f.t->playerturnnumber = 1;
    playerControll::YourTurn();
    // The clock does not run between YourTurn and here, so every offset a test adds to this value
    // counts from the start of the turn.
    return f.eng.now();
}

} // namespace

// Each limit is checked 50 ms before and after. The texts from 9 down to 0 share the 10 s between
// 12 s and 22 s, so the zero is still showing at 21.95 s while the pass has not yet come.
TEST(AutomaticPass, CountsDownFromNineAndPassesAt22Seconds) {
    struct Case {
        int language;
        const char* nine;
        const char* zero;
    };
    for (const Case& c : {Case{0, "Automatic pass in 9 seconds", "Automatic pass in 0 seconds"},
                          Case{1, "Automatisches Schieben in 9 Sekunden",
                               "Automatisches Schieben in 0 Sekunden"}}) {
        PlayersTable f;
        RecordingNet net;
        f.t->LanguageNumber = c.language;
        const auto t0 = StartOnlineTurn(f, net);
        EXPECT_EQ(PlayersTable::HumanHandNow(), (std::array<int, 3>{28, 24, 17}))
            << "the hand comes from the table";
        ASSERT_TRUE(playerControll::Timerstart);
        // A reference, so each later check reads the label's current text and not a copy from the
        // start of the turn.
        const auto& text = playerControll::AutomaticWipe->text;
        f.RunTo(t0 + 11'950);
        EXPECT_EQ(text, "");
        f.RunTo(t0 + 12'050);
        EXPECT_EQ(text, c.nine);
        f.RunTo(t0 + 21'950);
        EXPECT_EQ(text, c.zero);
        EXPECT_FALSE(f.Passed());
        f.RunTo(t0 + 22'050);
        EXPECT_TRUE(f.Passed());
        EXPECT_FALSE(playerControll::Timerstart);
        EXPECT_EQ(text, "");
        EXPECT_TRUE(net.Sent("showWipe"));
        // The pass timer then tells the others and asks the master for the next player.
        f.RunTo(t0 + 24'100);
        EXPECT_TRUE(net.Sent("setGamehasSatrtet"));
        ASSERT_TRUE(net.Sent("NextPlayer"));
        EXPECT_EQ(net.points.size(), 1u) << "the turn's end publishes the hand value";
    }
}

TEST(AutomaticPass, ChoosingAnExchangeDisarmsIt) {
    PlayersTable f;
    RecordingNet net;
    const auto t0 = StartOnlineTurn(f, net);
    // An exchange takes one own card and one middle card; with both chosen the timer must be off
    // at once, before the clock runs on.
    ASSERT_TRUE(f.Click("MyCard1"));
    ASSERT_TRUE(f.Click("MidCard1"));
    EXPECT_FALSE(playerControll::Timerstart);
    // Well past the 22 s at which an armed countdown would have passed, so a timer still running
    // would show up as a sent showWipe.
    f.RunTo(t0 + 30'000);
    EXPECT_FALSE(net.Sent("showWipe"));
    EXPECT_EQ(playerControll::AutomaticWipe->text, "");
}

TEST(Emotes, MenuTogglesAndTheEighthSendsIndexSeven) {
    PlayersTable f;
    RecordingNet net;
    f.t->Net = &net;
    playerControll::Playernumber = 2;
    auto* menu = playerControll::staticEmoteMenue;
    f.pc->OpenEmoteMenu();
    EXPECT_TRUE(menu->active_self());
    f.pc->OpenEmoteMenu();
    EXPECT_FALSE(menu->active_self());
    // Opened a third time, so that the closed menu checked below is the work of the emote and not
    // of the last toggle.
    f.pc->OpenEmoteMenu();
    f.pc->Emote8Selected();
    EXPECT_FALSE(menu->active_self());
    ASSERT_EQ(net.calls.size(), 1u);
    EXPECT_EQ(net.calls[0].name, "ShowEmote");
    EXPECT_EQ(net.calls[0].target, RpcTarget::All);
    // The seat comes first, then the picture's index counted from 0, which makes the eighth emote
    // 7.
    EXPECT_EQ(net.calls[0].params, (std::vector<RpcValue>{2, 7}));
}

TEST(Emotes, PopUpGrowsStaysAndShrinksAndRestarts) {
    PlayersTable f;
    auto& holder = f.eng.scene()->create("PlayerEmote3");
    holder.add<engine::Image>();
    holder.transform().set_local_scale({0, 0, 1});
    // Seats count from 1 and this array from 0, so seat 3 is entry 2. Emotes is indexed directly
    // by the number given to ShowEmote.
    f.pc->PlayerEmote[2] = &holder;
    f.pc->Emotes[1] = "emote_laugh";
    const auto scale = [&] { return holder.transform().local_scale().x; };

    const auto t0 = f.eng.now();
    f.pc->ShowEmote(3, 1);
    EXPECT_EQ(holder.get<engine::Image>()->image, "emote_laugh");
    EXPECT_TRUE(holder.get<engine::Animation>()->is_playing("PLayEmote31"));
    f.RunTo(t0 + 200);
    EXPECT_NEAR(scale(), 0.35f, 1e-5);
    f.RunTo(t0 + 900);
    EXPECT_NEAR(scale(), 0.35f, 1e-5);
    f.RunTo(t0 + 1000);
    // Shrinking takes the 200 ms from 900 to 1100, so halfway the scale is 0.35 * 100 / 200 =
    // 0.175.
    EXPECT_NEAR(scale(), 0.175f, 1e-5);
    f.RunTo(t0 + 1100);
    EXPECT_NEAR(scale(), 0.0f, 1e-5);

    // A second emote of the seat starts the pop-up again.
    f.RunTo(t0 + 2000);
    f.pc->ShowEmote(3, 1);
    f.RunTo(t0 + 2100);
    f.pc->ShowEmote(3, 1);
    f.RunTo(t0 + 2200);
    // Only 100 ms after the second call, the pop-up is half grown: 0.175. Had the first one simply
    // run on, it would be 200 ms old and at its full 0.35.
    EXPECT_NEAR(scale(), 0.175f, 1e-5);

    // Numbers from another peer outside the seats and pictures change nothing.
    f.RunTo(t0 + 5000);
    // Each pair breaks one limit by one: seats 0 and 5 around 1 to 4, pictures -1 and 8 around 0
    // to 7.
    for (auto [p, e] : {std::pair{0, 1}, std::pair{5, 1}, std::pair{3, -1}, std::pair{3, 8}})
        f.pc->ShowEmote(p, e);
    EXPECT_FALSE(holder.get<engine::Animation>()->is_playing());
}

// Of the four cases only rank 3 with the game still running raises Games from 0 to 1 and reports
// to the services; the disconnect and the way to the menu are the same for all.
TEST(QuitDialog, LeavingAnOnlineGameAfterEliminationCountsTheGame) {
    struct Case {
        int rank;
        bool gameEnd;
        bool counted;
    };
    // Still playing (-1), the winner (1), placed and leaving early, placed after the game's end.
    for (const Case& c : {Case{-1, false, false}, Case{1, false, false}, Case{3, false, true},
                          Case{3, true, false}}) {
        SCOPED_TRACE(testing::Message() << "rank " << c.rank << ", game end " << c.gameEnd);
        PlayersTable f;
        RecordingNet net;
        RecordingGameServices services;
        f.t->OnlineGame = true;
        f.t->Net = &net;
        f.t->Services = &services;
        f.t->ThisOnlinePlayerRank = c.rank;
        f.t->GameEnd = c.gameEnd;
        f.pc->JAClick_();
        EXPECT_EQ(net.disconnects, 1);
        EXPECT_EQ(settings::read(f.eng.store(), settings::keys::Games), c.counted ? 1 : 0);
        // The vectors are compared in order, so the increment must come before the progress
        // report. In the cases that do not count, the empty list demands that no service was
        // called at all.
        const std::vector<RecordingGameServices::Call> reported =
            c.counted ? std::vector<RecordingGameServices::Call>{{"IncrementAchievement",
                                                                  "achievement_kenner", 1},
                                                                 {"ReportProgress",
                                                                  "achievement_beginner", 100}}
                      : std::vector<RecordingGameServices::Call>{};
        EXPECT_EQ(services.calls, reported);
        // The menu is checked only after the clock has run a little, since the scene need not
        // change within the click itself.
        f.eng.run_for(100);
        EXPECT_EQ(f.eng.scene_index(), kMenuSceneIndex);
    }
}

TEST(QuitDialog, AFailingServiceDoesNotKeepThePlayerAtTheTable) {
    PlayersTable f;
    RecordingNet net;
    RecordingGameServices services;
    services.fail_op = "IncrementAchievement";
    f.t->OnlineGame = true;
    f.t->Net = &net;
    f.t->Services = &services;
    // A placed player in a running game, the case that counts, so both service calls are due.
    f.t->ThisOnlinePlayerRank = 2;
    f.pc->JAClick_();
    // This report follows the failing increment, so its presence shows that the failure did not
    // cut the rest short.
    EXPECT_EQ(services.Of("ReportProgress").size(), 1u);
    f.eng.run_for(100);
    EXPECT_EQ(f.eng.scene_index(), kMenuSceneIndex);
}
