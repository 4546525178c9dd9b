// A computer seat that is out holds no card in any of its three slots: at the deal, in the turn
// record, and after resuming a record written before that was so.
#include "record_parts.hpp"
#include "tests/common/table_scene.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"
#include "table/save_record.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using record_parts::Fields;

// The cards a turn record places: the four computer hands, the human's, the middle.
std::vector<int> PlacedCards(const std::string& record) {
    const auto f = Fields(record);
    std::vector<int> out;
    if (f.size() < 164) return out;
    out.push_back(std::stoi(f[146].substr(1)));
    for (std::size_t i = 147; i < 164; ++i)
        out.push_back(std::stoi(f[i]));
    return out;
}

std::array<int, 3> Hand(const PlayerKI& p) {
    return {p.Card1, p.Card2, p.Card3};
}

constexpr std::array<int, 3> kNoCards{-1, -1, -1};

// Seats 1..4 put out before the next deal, in every number of opponents it can happen with.
struct OutCase {
    int opponents;
    int seat;
};

class SeatOutAtTheDeal : public ::testing::TestWithParam<OutCase> {};

TEST_P(SeatOutAtTheDeal, HoldsNoCardInAnySlotNorInTheRecord) {
    const auto [opponents, seat] = GetParam();
    RoundFixture f(opponents);
    ASSERT_TRUE(f.LoadToFirstTurn());
    main& t = f.table();
    PlayerKI& out = *t.Player[static_cast<std::size_t>(seat - 1)];
    ASSERT_NE(out.Card2, -1); // dealt in the first round
    out.Lives = -1;
    --t.PlayerLived;

    f.observer.turns.clear();
    t.Newround();
    ASSERT_TRUE(f.eng.run_until([&] { return !f.observer.turns.empty(); }, 20000));

    EXPECT_EQ(Hand(out), kNoCards);
    const auto fields = Fields(f.Saved());
    ASSERT_GE(fields.size(), 166u);
    const std::size_t first = 146 + 3 * static_cast<std::size_t>(seat - 1);
    EXPECT_EQ(fields[first], seat == 1 ? "0-1" : "-1");
    EXPECT_EQ(fields[first + 1], "-1");
    EXPECT_EQ(fields[first + 2], "-1");
    // Every card the record places lies in one place only.
    std::array<int, 32> seen{};
    for (int c : PlacedCards(f.Saved())) {
        if (c == -1) continue;
        EXPECT_EQ(++seen[static_cast<std::size_t>(c)], 1) << "card " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Seats, SeatOutAtTheDeal,
                         ::testing::Values(OutCase{2, 1}, OutCase{3, 2}, OutCase{4, 2},
                                           OutCase{4, 4}),
                         [](const auto& p) {
                             return "opponents" + std::to_string(p.param.opponents) + "_seat" +
                                    std::to_string(p.param.seat);
                         });

using namespace record_parts;

// A record written before: the first computer is out, its Card1 -1, but its other two slots
// still name cards the human and the second computer hold.
std::string TurnRecord(const std::string& firstComputer) {
    return kHead + firstComputer + "3,7,11," + "-1,-1,-1," + "-1,-1,-1," + "20,21,22," +
           "30,31,29," + "0,0,";
}

TEST(ResumeOldRecord, SlotsBehindAMissingFirstCardAreEmpty) {
    std::array<engine::Vec3, 32> where{};
    {
        RoundFixture clean(4);
        settings::write(clean.eng.store(), settings::keys::SaveGame, TurnRecord("0-1,-1,-1,"));
        ASSERT_TRUE(clean.LoadToFirstTurn());
        for (int c = 0; c < 32; ++c)
            where[static_cast<std::size_t>(c)] = clean.table().card(c)->transform().position();
    }

    RoundFixture f(4);
    settings::write(f.eng.store(), settings::keys::SaveGame, TurnRecord("0-1,21,7,"));
    ASSERT_TRUE(f.LoadToFirstTurn());
    main& t = f.table();
    EXPECT_EQ(f.observer.turns, std::vector<int>{2});
    EXPECT_EQ(Hand(*t.Player[0]), kNoCards);
    EXPECT_EQ(Hand(*t.Player[1]), (std::array<int, 3>{3, 7, 11}));
    EXPECT_EQ(playerControll::Card2, 21);
    // Every card lies where the same record without the stale slots puts it: nothing flew to
    // the seat that is out.
    for (int c = 0; c < 32; ++c) {
        EXPECT_EQ(t.card(c)->transform().position(), where[static_cast<std::size_t>(c)])
            << "card " << c;
    }
    // The turn start saved it again, as it is now.
    EXPECT_EQ(f.Saved(), kHead + "0-1,-1,-1,3,7,11,-1,-1,-1,-1,-1,-1,20,21,22,29,31,30,0,0,");
}

TEST(ResumeOldRecord, ReaderTellsAnOlderRecordFromThisBuildsOwn) {
    const auto old = save_record::ReadRecord(TurnRecord("0-1,21,7,"));
    EXPECT_TRUE(old.staleSlots);
    EXPECT_EQ(old.hands[0], kNoCards);
    EXPECT_EQ(old.hands[1], (std::array<int, 3>{3, 7, 11}));
    EXPECT_FALSE(save_record::ReadRecord(TurnRecord("0-1,-1,-1,")).staleSlots);
    EXPECT_FALSE(save_record::ReadRecord(TurnRecord("05,6,8,")).staleSlots);
}

} // namespace
