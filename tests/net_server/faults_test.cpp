// Faults of the network and of the machine under the server: it keeps serving the others.
#include "harness.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace nettest {
namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n - 1; // the iterator's own
}

// Lowers this process's soft limit of open files for as long as it lives.
class FileLimit {
public:
    explicit FileLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { restore(); }
    void restore() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

using Faults = NetTest;

TEST_F(Faults, OutOfDescriptorsTheServerWaitsInsteadOfSpinningAndServesOnceThereAreSome) {
    auto& a = peer("anna");
    a.client.create_room("table", {4, true, true});
    ASSERT_TRUE(settle());

    asio::io_context io;
    std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(std::make_unique<websocket::stream<tcp::socket>>(io));
        waiting.back()->next_layer().open(tcp::v4());
    }
    {
        // Not one descriptor to spare: every accept of the server fails.
        FileLimit limit(open_descriptors());
        for (auto& s : waiting)
            s->next_layer().connect({asio::ip::make_address("127.0.0.1"), port_});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (server_.accept_failures() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_GT(server_.accept_failures(), 0u);
        // The server's own clock sets the pace of its retries; a quarter second of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        EXPECT_LT(server_.accept_failures(), 20u) << "accept failed again and again at once";
    }
    // Descriptors again: the connections that waited are taken and answered,
    for (auto& s : waiting) {
        boost::beast::error_code ec;
        s->handshake("127.0.0.1", "/", ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    // and a newcomer plays with the player who was there all along.
    auto& b = peer("ben");
    ASSERT_TRUE(b.client.connected());
    b.client.join_room("table");
    ASSERT_TRUE(settle());
    EXPECT_EQ(a.client.players().size(), 2u);
    b.client.rpc("PlayAnim", net::Target::Others, {1});
    ASSERT_TRUE(settle());
    EXPECT_EQ(a.call_names(), std::vector<std::string>{"PlayAnim"});
}

class BufferBudget : public NetTest {
protected:
    static server::Config small_budget() {
        auto c = quiet_config();
        c.max_buffered_bytes_total = 64 * 1024; // five of the calls below, not six
        return c;
    }
    BufferBudget() : NetTest(small_budget()) {}
    // About 12 KB on the wire.
    static void buffered(Peer& p, int n) {
        p.client.rpc("SetCardSVariablen", net::Target::OthersBuffered,
                     {n, std::string(4000, 'a'), std::string(4000, 'b'), std::string(4000, 'c')});
    }
    static long errors(const Peer& p) {
        return std::count(p.rec.events.begin(), p.rec.events.end(), "error");
    }
};

TEST_F(BufferBudget, RoomsTogetherKeepNoMoreThanTheServersBoundAndALeaverGivesHisShareBack) {
    auto& anna = peer("anna");
    anna.client.create_room("one", {4, true, true});
    auto& ben = peer("ben");
    ben.client.create_room("two", {4, true, true});
    ASSERT_TRUE(settle());
    for (int i = 0; i < 5; ++i)
        buffered(anna, i);
    ASSERT_TRUE(settle());
    EXPECT_EQ(errors(anna), 0) << "five calls fit";

    buffered(ben, 100);
    ASSERT_TRUE(settle());
    EXPECT_EQ(errors(ben), 1) << "all rooms together are full";
    EXPECT_EQ(ben.rec.last_error, net::ErrorCode::BufferFull);

    anna.client.leave_room(); // her buffered calls go with her
    ASSERT_TRUE(settle_until([&] { return !anna.client.in_room(); }));
    buffered(ben, 101);
    buffered(ben, 102);
    ASSERT_TRUE(settle());
    EXPECT_EQ(errors(ben), 1) << "anna's share is free again";

    auto& carl = peer("carl");
    carl.client.join_room("two");
    ASSERT_TRUE(settle());
    std::vector<std::int32_t> replayed;
    for (const auto& c : carl.rec.calls)
        replayed.push_back(std::get<std::int32_t>(c.params.at(0)));
    EXPECT_EQ(replayed, (std::vector<std::int32_t>{101, 102}));
}

} // namespace
} // namespace nettest
