/*
 * Checks the value of a three-card hand through three entry points that must agree: HandValue on
 * the table, PlayerKI::GetPoints for a computer seat and playerControll::GetPoints for the human.
 * Each case loads its own table, resets the deck tables and puts card numbers straight into the
 * hands.
 */
#include "tests/common/table_scene.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"

#include <gtest/gtest.h>

#include <optional>

// The expected values fit a deck where the number mod 4 gives the suit: 12, 17, 24 has suits 0, 1,
// 0, so 12 (11 points) and 24 (8 points) add up to 19. Three of one rank give 30.5, whatever their
// points.
TEST(HandValue, WorkedExamples) {
    struct Case {
        int a, b, c;
        std::optional<const char*> feuer; // absent: the key was never written
        bool online;
        float value;
    };
    const std::vector<Case> cases = {
        {12, 13, 14, "1", false, 33},    {12, 13, 14, std::nullopt, false, 33},
        {12, 13, 14, "0", false, 30.5f}, {12, 13, 14, "0", true, 33},
        {12, 13, 14, "x", false, 30.5f}, {28, 29, 30, "1", false, 30.5f},
        {20, 21, 22, "0", false, 30.5f}, {12, 16, 0, "1", false, 31},
        {24, 28, 20, "1", false, 24},    {12, 17, 24, "1", false, 19},
        {0, 5, 9, "1", false, 20},       {28, 25, 22, "1", false, 9},
        {12, 17, 26, "1", false, 11},    {0, 4, 13, "1", false, 20},
        {0, 4, 8, "1", false, 30},
    };
    for (const auto& c : cases) {
        TableFixture f(1);
        // Written before Load, so the table starts with the setting in place.
        if (c.feuer) settings::write(f.eng.store(), settings::keys::FEUER, *c.feuer);
        f.rec.play = [](main&, int) { return true; };
        f.Load();
        main& t = f.table();
        main::ResetDeckTables(t.CardTyp, t.CardPoints, t.CardColor);
        t.OnlineGame = c.online;
        EXPECT_EQ(t.HandValue(c.a, c.b, c.c), c.value) << c.a << "," << c.b << "," << c.c;
        PlayerKI& k = *t.Player[0];
        k.Card1 = c.a, k.Card2 = c.b, k.Card3 = c.c;
        EXPECT_EQ(k.GetPoints(), c.value);
        playerControll::Card1 = c.a, playerControll::Card2 = c.b, playerControll::Card3 = c.c;
        EXPECT_EQ(playerControll::GetPoints(), c.value);
    }
}

TEST(HandValue, GuardsOfTheTwoEntryPoints) {
    TableFixture f(1);
    f.rec.play = [](main&, int) { return true; };
    f.Load();
    main& t = f.table();
    main::ResetDeckTables(t.CardTyp, t.CardPoints, t.CardColor);
    PlayerKI& k = *t.Player[0];
    k.Card1 = -1;
    EXPECT_EQ(k.GetPoints(), 0.0f);
    // One bad card in any position is enough for -1; 32 is one past the last card number.
    for (auto hand : {std::array{0, -1, 5}, std::array{-1, 1, 2}, std::array{0, 1, 32}}) {
        playerControll::Card1 = hand[0], playerControll::Card2 = hand[1],
        playerControll::Card3 = hand[2];
        EXPECT_EQ(playerControll::GetPoints(), -1.0f);
    }
}
