// The round end of an online table: announced by the master, run by every peer on "EndroundRPC",
// the local player's elimination, the last player standing, and the 12-second countdown.
#include "tests/common/table_scene.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "services/Mirvalo.hpp"
#include "settings/keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Stands in for the network: it notes the names of the calls and drops their targets and values.
// Nothing is delivered back, so a test that wants the announcement to arrive calls EndroundRPC
// itself.
struct FakeNet : TableNetwork {
    std::vector<std::string> rpcs;
    // Online seats count from 1, so this is entry 0 of OnlinePlayerLives.
    int local = 1;
    int players = 4;
    // The name decides whether a win counts as an online win: with this one it does, with the
    // \"Friends\" names of the tests below it does not.
    std::string room = "RandomRoom42";
    int syncs = 0;
    bool disconnected = false;

    void Rpc(const std::string& name, RpcTarget, std::vector<RpcValue>) override {
        rpcs.push_back(name);
    }
    int PlayerCount() const override { return players; }
    // The table has its own IsMasterClient, so a test that plays another peer has to change both.
    bool master = true;
    bool IsMaster() const override { return master; }
    void SyncData(main&) override { ++syncs; }
    void SyncAllCardsData(main&) override {}
    void setCradsdata(main&) override {}
    void Setvariablen(main&) override {}
    // What a player says of his hand is never read back: anybody may write his own.
    void SetPoints(float) override {}
    int LocalSeat() const override { return local; }
    std::string RoomName() const override { return room; }
    void Disconnect() override { disconnected = true; }
    bool Sent(const std::string& name) const {
        return std::find(rpcs.begin(), rpcs.end(), name) != rpcs.end();
    }
};

// Three cards of the table's deck worth `value` by the hand rule, none of them taken yet.
std::array<int, 3> HandWorth(const main& t, float value, std::set<int>& taken) {
    // Tries the 4960 possible hands in ascending order and takes the first that fits. The caller
    // passes the same set for each seat, which keeps a card from landing in two hands.
    for (int a = 0; a < 32; ++a)
        for (int b = a + 1; b < 32; ++b)
            for (int c = b + 1; c < 32; ++c) {
                if (taken.count(a) || taken.count(b) || taken.count(c)) continue;
                if (t.HandValue(a, b, c) != value) continue;
                taken.insert({a, b, c});
                return {a, b, c};
            }
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // and an empty hand is handed back.
    ADD_FAILURE() << "no hand worth " << value;
    return {-1, -1, -1};
}

// A table held at its first turn and then turned into the master's table of a four-player room,
// each seat holding a hand of the given value.
struct OnlineFixture : RoundFixture {
    FakeNet net;
    // Three computer opponents and the human make the four seats of the room.
    OnlineFixture() : RoundFixture(3) {}
    // The two arrays count differently: points is indexed by seat with entry 0 unused, lives by
    // seat minus one.
    void Start(std::array<float, 5> points, std::array<int, 4> lives) {
        ASSERT_TRUE(LoadToFirstTurn());
        main& t = table();
        // Set before the hands are searched, because HandValue takes the online flag into account.
        t.OnlineGame = true;
        t.IsMasterClient = true;
        t.Net = &net;
        t.PlayerInTheOnlineGame = 4;
        playerControll::Playernumber = net.local;
        t.OnlinePlayerLives = lives;
        // Recounted from the given lives, since the offline start has left its own number here;
        // the round end relies on it for places and for the end of the game.
        t.PlayerLived = 0;
        std::set<int> taken;
        for (int s = 1; s <= 4; ++s) {
            // Zero lives still means in the game; a seat is out at -1 and then gets no cards.
            const bool in = lives[static_cast<std::size_t>(s - 1)] >= 0;
            t.PlayerLived += in ? 1 : 0;
            t.OnlineCards(s) = in ? HandWorth(t, points[static_cast<std::size_t>(s)], taken)
                                  : std::array<int, 3>{-1, -1, -1};
        }
        // The computers' offline hands are emptied, so the cards of this table are held in
        // OnlineCards alone. Card1 at -1 is enough to mark a hand as empty.
        for (auto& p : t.Player)
            p->Card1 = -1;
    }
};

TEST(OnlineRoundEnd, MasterAnnouncesAndWritesNothingItself) {
    OnlineFixture f;
    f.Start({0, 25, 30, 21, 28}, {3, 3, 3, 3});
    f.table().EndRound(false);
    EXPECT_TRUE(f.net.Sent("EndroundRPC"));
    EXPECT_EQ(f.net.syncs, 1);
    // Still empty although the round is over: the lines are written when the announcement is run,
    // on the master too.
    EXPECT_EQ(f.table().PlatzText[0]->text, "");
}

TEST(OnlineRoundEnd, OtherPeerWaitsForTheAnnouncement) {
    OnlineFixture f;
    f.Start({0, 25, 30, 21, 28}, {3, 3, 3, 3});
    f.table().IsMasterClient = false;
    f.net.master = false;
    f.table().EndRound(false);
    EXPECT_TRUE(f.net.rpcs.empty());
    EXPECT_EQ(f.table().PlatzText[0]->text, "");
}

TEST(OnlineRoundEnd, EveryPeerCountsDownTwelveSecondsToTheNextRound) {
    OnlineFixture f;
    f.Start({0, 25, 30, 21, 28}, {3, 3, 3, 3});
    main& t = f.table();
    // Called directly, as the announcement would on each peer. Seat 3 has the lowest hand with 21
    // and goes from 3 lives to 2.
    t.EndroundRPC();
    EXPECT_EQ(t.PlatzText[0]->text, "1. Opponent2: 30");
    EXPECT_EQ(t.PlatzText[1]->text, "2. Opponent4: 28");
    EXPECT_EQ(t.PlatzText[2]->text, "3. Opponent1: 25");
    EXPECT_EQ(t.PlatzText[3]->text, "4. Opponent3: 21");
    EXPECT_EQ(t.OnlinePlayerLives, (std::array<int, 4>{3, 3, 2, 3}));
    EXPECT_EQ(t.Continue->transform().local_scale().x, 0.0f);
    EXPECT_EQ(t.ContinueInText->object().transform().local_scale().x, 1.0f);
    EXPECT_EQ(t.ContinueInText->text, "Continue in 10 seconds");
    EXPECT_EQ(f.Saved().back(), ','); // online nothing is saved: still the turn record
    f.eng.run_for(25);
    // The seconds are cut off, not rounded: after 25 ms about 11.97 are left. The 10 seen before
    // is the text shown until the countdown first updates.
    EXPECT_EQ(t.ContinueInText->text, "Continue in 11 seconds");
    f.eng.run_for(11900);
    // 11925 ms have passed here and 12025 after the next step, so the two checks lie on either
    // side of the twelve seconds.
    EXPECT_TRUE(t.Timerstart);
    EXPECT_FALSE(f.net.Sent("SetCardSVariablen"));
    f.eng.run_for(100);
    EXPECT_FALSE(t.Timerstart);
    EXPECT_TRUE(f.net.Sent("SetCardSVariablen")); // the master shuffled for the next round
    EXPECT_EQ(t.RoundEndGameObject->transform().local_scale().x, 0.0f);
    EXPECT_EQ(t.playerturnnumber, -1);
}

TEST(OnlineRoundEnd, LocalPlayerEliminatedWatchesOn) {
    OnlineFixture f;
    f.Start({0, 15, 30, 21, 28}, {0, 3, 3, 3});
    main& t = f.table();
    t.EndroundRPC();
    EXPECT_EQ(t.OnlinePlayerLives[0], -1);
    // The place is the number of players who were still in before the elimination, here four;
    // PlayerLived then drops to three and the round countdown goes on without the local player.
    EXPECT_EQ(t.ThisOnlinePlayerRank, 4);
    EXPECT_EQ(t.PlayerLived, 3);
    EXPECT_FALSE(t.GameEnd);
    EXPECT_EQ(t.EndInfoTitel->text, "You are eliminated(4th place)");
    EXPECT_TRUE(t.Timerstart);
}

TEST(OnlineRoundEnd, WinInAPrivateRoomCountsNoOnlineWin) {
    OnlineFixture f;
    f.net.room = "FriendsNO";
    f.services.signed_in = true;
    settings::write(f.eng.store(), settings::keys::ConToGoogle, 1);
    // Seat 2 has no life left and the lower hand, so this round end itself puts the last opponent
    // out. That is the regular end of a game, and Games goes up.
    f.Start({0, 30, 20, 0, 0}, {3, 0, -1, -1});
    main& t = f.table();
    t.EndroundRPC();
    EXPECT_TRUE(t.GameEnd);
    EXPECT_EQ(t.EndInfoTitel->text, "Game is over(1th place)");
    EXPECT_EQ(settings::read(f.eng.store(), settings::keys::ONLINEWINSXXX), 0);
    EXPECT_EQ(settings::read(f.eng.store(), settings::keys::Games), 1);
    const std::vector<RecordingGameServices::Call> want = {
        {"ReportProgress", std::string(Mirvalo::achievement_unbesiegbar), 100},
        {"IncrementAchievement", std::string(Mirvalo::achievement_kenner), 1},
        {"ReportProgress", std::string(Mirvalo::achievement_beginner), 100},
    };
    EXPECT_EQ(f.services.calls, want);
    EXPECT_EQ(t.ContinueButtonText->text, "To menu");
    t.continue_Click();
    EXPECT_TRUE(f.net.disconnected);
}

TEST(OnlineRoundEnd, LastPlayerStandingInAPublicRoomCountsAnOnlineWin) {
    OnlineFixture f;
    settings::write(f.eng.store(), settings::keys::ConToGoogle, 1);
    // The others are out before the round end begins, so no hands are compared. This way counts
    // the online win but neither a game nor a usage event.
    f.Start({0, 30, 0, 0, 0}, {3, -1, -1, -1});
    main& t = f.table();
    t.EndroundRPC();
    EXPECT_TRUE(t.GameEnd);
    EXPECT_EQ(t.EndInfoTitel->text, "Game is over(1th place)");
    EXPECT_EQ(t.PlatzText[0]->text, "All other players have diconnected");
    EXPECT_EQ(settings::read(f.eng.store(), settings::keys::ONLINEWINSXXX), 1);
    EXPECT_EQ(settings::read(f.eng.store(), settings::keys::Games), 0);
    const std::vector<RecordingGameServices::Call> want = {
        {"ReportScore", std::string(Mirvalo::leaderboard_online_siege), 1},
        {"IncrementAchievement", std::string(Mirvalo::achievement_online_profi), 1},
        {"IncrementAchievement", std::string(Mirvalo::achievement_online_experte), 1},
    };
    EXPECT_EQ(f.services.calls, want);
    EXPECT_TRUE(f.usage.events.empty());
}

TEST(OnlineRoundEnd, LastPlayerStandingInAPrivateRoomCountsNothing) {
    OnlineFixture f;
    f.net.room = "FriendsYES";
    // Same table as in the test before; the room name alone keeps the win from being counted.
    f.Start({0, 30, 0, 0, 0}, {3, -1, -1, -1});
    f.table().EndroundRPC();
    EXPECT_EQ(settings::read(f.eng.store(), settings::keys::ONLINEWINSXXX), 0);
    EXPECT_TRUE(f.table().GameEnd);
}

} // namespace
