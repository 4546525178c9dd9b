/*
 * Tests the shuffle and its replay on a second table. Mix reorders the card objects together with
 * their rank, suit and point tables, and in an online game sends the picks it made;
 * SetCardSVariablen applies such picks to a table in the same starting order. The tests follow
 * cards by object name, since the name stays with the object while its index changes.
 */
#include "tests/common/table_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {
// Captures what the table sends, as a peer would receive it.
struct CaptureNet : TableNetwork {
    std::vector<std::pair<std::string, std::vector<RpcValue>>> calls;
    // Keeps name and parameters but drops the target; nothing is delivered, so the test hands the
    // data to the other table itself.
    void Rpc(const std::string& name, RpcTarget, std::vector<RpcValue> params) override {
        calls.emplace_back(name, std::move(params));
    }
    int PlayerCount() const override { return 2; }
    void SyncData(main&) override {}
    void SyncAllCardsData(main&) override {}
    void setCradsdata(main&) override {}
    void Setvariablen(main&) override {}
    void SetPoints(float) override {}
    int LocalSeat() const override { return 1; }
};

std::vector<std::string> Names(const main& t) {
    std::vector<std::string> n;
    for (auto* c : *t.Cards)
        n.push_back(c->name());
    return n;
}
} // namespace

TEST(Deck, MixIsAPermutationThatKeepsEachCardsRankSuitAndPoints) {
    TableFixture f(3);
    f.Load();
    main& t = f.table();
    // What each object shows, before the next shuffle.
    std::map<std::string, std::tuple<int, int, int>> shows;
    for (std::size_t i = 0; i < 32; ++i)
        shows[(*t.Cards)[i]->name()] = {t.CardTyp[i], t.CardColor[i], t.CardPoints[i]};
    t.Mix();
    std::set<std::string> seen;
    for (std::size_t i = 0; i < 32; ++i) {
        const std::string name = (*t.Cards)[i]->name();
        seen.insert(name);
        EXPECT_EQ(shows[name], std::make_tuple(t.CardTyp[i], t.CardColor[i], t.CardPoints[i]))
            << name;
    }
    // An object copied over another would leave fewer than 32 different names.
    EXPECT_EQ(seen.size(), 32u);
    EXPECT_EQ(t.Cards, &t.Cards2) << "Cards and Cards2 stay one array";
}

TEST(Deck, SetCardSVariablenReplaysTheMastersShuffle) {
    TableFixture master(3, 11), peer(3, 11); // same seed: the same first deal
    master.Load();
    peer.Load();
    main& a = master.table();
    main& b = peer.table();
    ASSERT_EQ(Names(a), Names(b)) << "both start from the same order";
    CaptureNet net;
    a.Net = &net;
    // Set only around Mix, so that its message is the single one captured.
    a.OnlineGame = true;
    a.Mix();
    a.OnlineGame = false;
    ASSERT_EQ(net.calls.size(), 1u);
    ASSERT_EQ(net.calls[0].first, "SetCardSVariablen");
    const auto& p = net.calls[0].second;
    const auto order = std::get<std::vector<int>>(p[0]);
    // Pick i chooses among the cards not yet placed: 0 to 31 at first, only 0 for the last.
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_LT(order[i], static_cast<int>(32 - i));
    b.SetCardSVariablen(order, std::get<std::vector<int>>(p[1]), std::get<std::vector<int>>(p[2]),
                        std::get<std::vector<int>>(p[3]));
    EXPECT_EQ(Names(a), Names(b));
    EXPECT_EQ(a.CardTyp, b.CardTyp);
    EXPECT_EQ(a.CardColor, b.CardColor);
    EXPECT_EQ(a.CardPoints, b.CardPoints);
}

TEST(Deck, SetCardSVariablenRefusesPicksOutOfRange) {
    TableFixture f(3);
    f.Load();
    main& t = f.table();
    const auto before = Names(t);
    std::vector<int> order(32, 0), tables(32, 1);
    // All earlier picks are valid, so the unchanged order shows that the whole list is checked
    // before any card is moved.
    order[31] = 1; // the last pick can only be 0
    t.SetCardSVariablen(order, tables, tables, tables);
    EXPECT_EQ(Names(t), before);
}
