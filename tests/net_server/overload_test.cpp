// An overloaded worker turns newcomers away with a clear refusal; those already playing go on.
#include "harness.hpp"

#include "server/overload.hpp"

#include <algorithm>

namespace nettest {
namespace {

using namespace std::chrono_literals;
using net::ErrorCode;
using server::BusyGauge;
using server::LagGauge;

// Each case feeds its looks in order to a fresh gauge with a hold of 1000 ms. A late look at 1000
// ms holds through 1999 ms and is over at 2000 ms. With late looks at 0 and 950 ms the hold runs
// to 1950 ms, not 1000 ms.
TEST(LagGauge, OverloadedFromALateLookUntilTheHoldPassesWithoutAnother) {
    struct Look {
        std::chrono::milliseconds lag;
        std::chrono::milliseconds at;
        bool overloaded;
    };
    struct Case {
        const char* what;
        std::chrono::milliseconds limit;
        std::vector<Look> looks;
    };
    const std::vector<Case> cases = {
        {"on time stays calm", 100ms, {{0ms, 0ms, false}, {99ms, 10ms, false}, {5ms, 20ms, false}}},
        {"the limit itself is late", 100ms, {{100ms, 0ms, true}}},
        {"one late look holds for the whole hold",
         100ms,
         {{150ms, 1000ms, true}, {0ms, 1010ms, true}, {0ms, 1999ms, true}, {0ms, 2000ms, false}}},
        {"each late look starts the hold again",
         100ms,
         {{150ms, 0ms, true},
          {0ms, 900ms, true},
          {120ms, 950ms, true},
          {0ms, 1900ms, true},
          {0ms, 1950ms, false}}},
        {"calm again, then late again",
         100ms,
         {{300ms, 0ms, true}, {0ms, 1000ms, false}, {20ms, 1500ms, false}, {100ms, 1600ms, true}}},
        {"a limit of 0 never sheds", 0ms, {{5000ms, 0ms, false}, {60000ms, 10ms, false}}},
    };
    for (const auto& c : cases) {
        LagGauge gauge(c.limit, 1000ms);
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            const auto& l = c.looks[i];
            // The time is handed to the gauge, so a case spans seconds without waiting.
            const auto at = std::chrono::steady_clock::time_point(l.at);
            EXPECT_EQ(gauge.observe(l.lag, at), l.overloaded) << c.what << ", look " << i;
            EXPECT_EQ(gauge.overloaded(), l.overloaded) << c.what << ", look " << i;
        }
    }
}

// The worst lag is a maximum over the spell, so the later 120 ms does not replace the 400 ms.
TEST(LagGauge, TellsTheWorstLagOfTheSpell) {
    LagGauge gauge(100ms, 1000ms);
    const auto at = [](auto ms) { return std::chrono::steady_clock::time_point(ms); };
    gauge.observe(150ms, at(0ms));
    gauge.observe(400ms, at(10ms));
    gauge.observe(120ms, at(20ms));
    EXPECT_EQ(gauge.worst(), 400ms);
    // The last late look came at 20 ms, so the hold of 1000 ms ends exactly here and closes the
    // spell.
    gauge.observe(0ms, at(1020ms));
    EXPECT_FALSE(gauge.overloaded());
    gauge.observe(110ms, at(2000ms)); // a new spell counts from its own first look
    EXPECT_EQ(gauge.worst(), 110ms);
}

// CPU time is a running total, so a window's load is the growth in CPU time divided by the time
// passed. From 950 ms at 1000 ms to 1000 ms at 2000 ms, that is 50 of 1000, or 0.05, well under
// 0.9. A look inside a window leaves the last verdict standing. When a look comes late the real
// span counts: 1100 of 2000 ms is 0.55, over the limit of 0.5.
TEST(BusyGauge, OverloadedWhileTheLastWholeWindowRanToTheLimit) {
    struct Look {
        std::chrono::milliseconds cpu; // the thread's, so far
        std::chrono::milliseconds at;
        bool overloaded;
    };
    struct Case {
        const char* what;
        double limit;
        std::vector<Look> looks;
    };
    const std::vector<Case> cases = {
        {"idle", 0.9, {{0ms, 0ms, false}, {100ms, 1000ms, false}}},
        {"the limit itself", 0.9, {{0ms, 0ms, false}, {900ms, 1000ms, true}}},
        {"the first window tells nothing before its end",
         0.9,
         {{0ms, 0ms, false}, {500ms, 500ms, false}, {990ms, 999ms, false}, {995ms, 1000ms, true}}},
        {"a busy window holds until the next one ends",
         0.9,
         {{0ms, 0ms, false},
          {950ms, 1000ms, true},
          {960ms, 1500ms, true},
          {1000ms, 2000ms, false}}},
        {"a late look spans a longer window",
         0.5,
         {{0ms, 0ms, false}, {1100ms, 2000ms, true}, {1200ms, 4000ms, false}}},
        {"a limit of 0 never sheds", 0, {{0ms, 0ms, false}, {1000ms, 1000ms, false}}},
    };
    for (const auto& c : cases) {
        BusyGauge gauge(c.limit, 1000ms);
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            const auto& l = c.looks[i];
            const auto at = std::chrono::steady_clock::time_point(l.at);
            EXPECT_EQ(gauge.observe(l.cpu, at), l.overloaded) << c.what << ", look " << i;
        }
    }
}

// Starts each test with two players already in a room, so that it can check both sides of
// shedding: whether a newcomer gets in and whether the room still works.
class Overload : public NetTest {
protected:
    static server::Config shedding() {
        auto c = quiet_config();
        c.shed_lag = 200ms;
        c.shed_busy = 0.9;
        return c;
    }
    Overload() : NetTest(shedding()) {}
    void SetUp() override {
        // Must come first: it starts the server and sets the port the peers connect to.
        NetTest::SetUp();
        server_.set_now(0ms); // the overload's hold runs on the test's time
        a_ = &peer("anna");
        a_->client.create_room("busy", {4, true, true});
        // A fatal failure in SetUp() keeps the test body from running, so no test uses `b_` while
        // it is null.
        ASSERT_TRUE(settle());
        b_ = &peer("ben");
        b_->client.join_room("busy");
        ASSERT_TRUE(settle());
    }
    // Unlike peer(), this does not expect the connection to succeed, as a refusal is often the
    // point. The caller judges the outcome from the client and its recorder.
    Peer& newcomer() {
        peers_.push_back(std::make_unique<Peer>());
        auto& p = *peers_.back();
        p.client.connect(settings(), "v1.7.3");
        EXPECT_TRUE(settle());
        return p;
    }
    void expect_room_plays_on() {
        // Earlier calls are cleared so that the comparison below sees just this one.
        b_->rec.calls.clear();
        a_->client.rpc("PlayAnim", net::Target::Others, {1});
        ASSERT_TRUE(settle());
        EXPECT_EQ(b_->call_names(), std::vector<std::string>{"PlayAnim"});
    }
    Peer* a_ = nullptr;
    Peer* b_ = nullptr;
};

TEST_F(Overload, ALateWorkerRefusesNewcomersAsBusyAndThoseInRoomsPlayOn) {
    // Only the lag is over its limit, 250 ms against 200 ms; the busy share of 0.1 is far below
    // 0.9.
    server_.observe_load(250ms, 0.1);
    auto& refused = newcomer();
    EXPECT_FALSE(refused.client.connected());
    EXPECT_EQ(refused.rec.last_error, ErrorCode::ServerFull);
    EXPECT_NE(refused.rec.last_text.find("busy"), std::string::npos) << refused.rec.last_text;
    expect_room_plays_on();

    server_.set_now(999ms); // still within the hold of the late look
    EXPECT_FALSE(newcomer().client.connected());
    // No new load is reported: the late look was at 0 ms, so the server's clock reaching 1000 ms
    // has to end the hold by itself.
    server_.set_now(1000ms);
    auto& later = newcomer();
    EXPECT_TRUE(later.client.connected());
    EXPECT_EQ(later.rec.last_error, ErrorCode::None);
    // The three are anna, ben and the newcomer let in last. The server drops the two refused
    // connections in its own time, hence the repeated settling.
    EXPECT_TRUE(settle_until([&] { return server_.connections() == 3; }))
        << "the refused connections are counted out";
}

TEST_F(Overload, ABusyWorkerRefusesNewcomersUntilItIsLessBusy) {
    server_.observe_load(0ms, 0.95);
    auto& refused = newcomer();
    EXPECT_FALSE(refused.client.connected());
    EXPECT_EQ(refused.rec.last_error, ErrorCode::ServerFull);
    expect_room_plays_on();
    // The clock has not moved since the refusal: a lower busy share lets newcomers in at once,
    // whereas a late look has to wait out its hold.
    server_.observe_load(0ms, 0.5);
    EXPECT_TRUE(newcomer().client.connected());
}

// Both figures sit just under their limits, 199 ms of 200 ms and 0.89 of 0.9, so being near the
// two limits together must not add up to a refusal.
TEST_F(Overload, AWorkerBelowBothLimitsLetsNewcomersIn) {
    server_.observe_load(199ms, 0.89);
    auto& p = newcomer();
    EXPECT_TRUE(p.client.connected());
    EXPECT_EQ(p.rec.last_error, ErrorCode::None);
}

} // namespace
} // namespace nettest
