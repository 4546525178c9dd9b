// Worker loops that poll before they sleep: they run everything a plain run() would, end when
// the work does or when stopped, and a server built on them plays as before.
#include "harness.hpp"
#include "net/poll_loop.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <future>
#include <thread>

namespace nettest {
namespace {

namespace asio = boost::asio;
using std::chrono::microseconds;

// Runs a `run_polling` loop on a bare io_context and then plays a room on a server configured with
// a spin. The two loop tests repeat for spins of 0, 200 and 20000 microseconds, each with a fresh
// io_context, because one that has run out or been stopped does not run again without a restart.
// The last test takes the same settings as the other server tests and changes the spin alone.
const microseconds spins[] = {microseconds(0), microseconds(200), microseconds(20000)};

TEST(RunPolling, RunsChainedWorkAndATimerThenReturnsWhenTheWorkIsOut) {
    for (const auto spin : spins) {
        asio::io_context io{1};
        std::vector<int> ran;
        asio::steady_timer timer(io);
        // The inner post only queues 2, so it runs after this handler returns, and the timer adds
        // 3 after 2 ms. That wait outlasts spins of 0 and 200 us but fits inside 20000 us.
        asio::post(io, [&] {
            ran.push_back(1);
            asio::post(io, [&] { ran.push_back(2); });
            timer.expires_after(std::chrono::milliseconds(2));
            timer.async_wait([&](boost::system::error_code ec) {
                if (!ec) ran.push_back(3);
            });
        });
        net::run_polling(io, spin);
        EXPECT_EQ(ran, (std::vector<int>{1, 2, 3})) << "spin " << spin.count() << " us";
    }
}

TEST(RunPolling, EndsWhenStoppedWhileIdle) {
    for (const auto spin : spins) {
        asio::io_context io{1};
        auto guard = asio::make_work_guard(io); // idle, never out of work
        std::promise<void> started;
        asio::post(io, [&] { started.set_value(); });
        std::thread worker([&] { net::run_polling(io, spin); });
        // Once the first handler has run, the worker is surely inside the loop; a stop before that
        // would not test an idle one.
        started.get_future().wait();
        io.stop();
        worker.join();
        EXPECT_TRUE(io.stopped()) << "spin " << spin.count() << " us";
    }
}

server::Config polling_config() {
    auto cfg = quiet_config();
    cfg.spin = microseconds(500);
    return cfg;
}

class PollingServer : public NetTest {
protected:
    PollingServer() : NetTest(polling_config()) {}
};

TEST_F(PollingServer, PlayersMeetAndTheirCallsArriveInOrder) {
    auto& a = peer("anna");
    auto& b = peer("ben");
    a.client.join_or_create_room("poll", {4, true, true});
    ASSERT_TRUE(settle());
    b.client.join_or_create_room("poll", {4, true, true});
    ASSERT_TRUE(settle());
    for (int i = 0; i < 50; ++i)
        a.client.rpc("Seq", net::Target::Others, {i});
    ASSERT_TRUE(settle());
    ASSERT_EQ(b.rec.calls.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(std::get<std::int32_t>(b.rec.calls[static_cast<std::size_t>(i)].params.at(0)), i);
}

} // namespace
} // namespace nettest
