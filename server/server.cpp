#include "server/server.hpp"

#include "hosting/tls.hpp"
#include "server/hub.hpp"
#include "server/lane.hpp"
#include "server/overload.hpp"
#include "server/redis_directory.hpp"
#include "server/session.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <thread>

namespace server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
struct Worker {
    explicit Worker(const Config& c) : lag_gauge(c.shed_lag), busy_gauge(c.shed_busy) {}
    Lane lane;
    asio::io_context& context = lane.context();
    asio::executor_work_guard<asio::io_context::executor_type> guard =
        asio::make_work_guard(context);
    asio::steady_timer heartbeat{context};
    asio::steady_timer sweep{context};
    asio::steady_timer load_timer{context};
    LagGauge lag_gauge;
    BusyGauge busy_gauge;
    bool overloaded = false;
    std::thread thread;
};

// Every quarter heartbeat each worker looks at its sessions' silence: a ping after half the
// heartbeat, the end after the whole. One timer per thread, not one per connection to re-arm at
// every message.
void beat(Worker& w, std::chrono::milliseconds heartbeat) {
    w.heartbeat.expires_after(std::max(heartbeat / 4, std::chrono::milliseconds(1)));
    w.heartbeat.async_wait([&w, heartbeat](boost::system::error_code ec) {
        if (ec) return;
        // Copy first: a session leaves the list when it ends.
        std::vector<std::shared_ptr<Session>> all;
        all.reserve(w.lane.sessions().size());
        for (auto& [id, weak] : w.lane.sessions())
            if (auto s = weak.lock()) all.push_back(std::move(s));
        const auto now = std::chrono::steady_clock::now();
        for (auto& s : all)
            s->heartbeat(now);
        beat(w, heartbeat);
    });
}

// Whether the worker is overloaded after its gauges' latest looks; the hub counts the
// overloaded workers, and while there is one nobody new is let in.
void update_load(Worker& w, Hub& hub) {
    const bool is = w.lag_gauge.overloaded() || w.busy_gauge.overloaded();
    if (is == w.overloaded) return;
    w.overloaded = is;
    const auto ms = [](auto d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    if (is) {
        ++hub.overloaded_workers;
        hub.log.warn("a worker is overloaded ({} ms late at its timer, {:.0f}% busy; the limits "
                     "are {} ms and {:.0f}%): new connections are refused",
                     ms(w.lag_gauge.worst()), w.busy_gauge.busy() * 100,
                     w.lag_gauge.limit().count(), w.busy_gauge.limit() * 100);
    } else {
        --hub.overloaded_workers;
        hub.log.warn("the worker keeps up again ({:.0f}% busy): new connections are let in",
                     w.busy_gauge.busy() * 100);
    }
}

// The CPU time of the calling thread.
LagGauge::duration thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Every few milliseconds each worker sees how late its timer comes and how busy it has been
// (server/overload.hpp). Under a clock a test sets, that is the test's to tell
// (Server::observe_load).
void watch_load(Worker& w, Hub& hub) {
    w.load_timer.expires_after(std::chrono::milliseconds(10));
    w.load_timer.async_wait([&w, &hub](boost::system::error_code ec) {
        if (ec) return;
        if (!hub.clock.is_set()) {
            const auto now = std::chrono::steady_clock::now();
            w.lag_gauge.observe(now - w.load_timer.expiry(), now);
            w.busy_gauge.observe(thread_cpu(), now);
            update_load(w, hub);
        }
        watch_load(w, hub);
    });
}

// Runs `task` on every worker's thread, and returns once all have.
template <class Workers, class Task> void on_every_worker(Workers& workers, const Task& task) {
    std::vector<std::promise<void>> done(workers.size());
    for (std::size_t i = 0; i < workers.size(); ++i)
        asio::post(workers[i]->context, [&, i] {
            task(*workers[i]);
            done[i].set_value();
        });
    for (auto& d : done)
        d.get_future().wait();
}

// Once a second each worker gives up the places of its rooms whose grace is over.
void sweep(Worker& w, const Clock& clock) {
    w.sweep.expires_after(std::chrono::seconds(1));
    w.sweep.async_wait([&w, &clock](boost::system::error_code ec) {
        if (ec) return;
        w.lane.sweep(clock.now());
        sweep(w, clock);
    });
}
} // namespace

struct Server::Impl {
    explicit Impl(Config c) : hub(std::move(c)) {}

    void accept() {
        auto& worker = *workers[next_worker];
        next_worker = (next_worker + 1) % workers.size();
        acceptor->async_accept(
            worker.context, [this, &worker](boost::system::error_code ec, tcp::socket socket) {
                if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
                if (ec) {
                    pause_accepting(ec);
                    return;
                }
                if (accept_delay.count() > 0) {
                    hub.log.info("accepting again after {} failed accepts", failures_in_row);
                    accept_delay = std::chrono::milliseconds(0);
                    failures_in_row = 0;
                }
                // Counted here, on the acceptor's thread, before the handshake: connections that
                // never finish their handshake count against their address too.
                Arrival arrival{"?", "?", Refusal::None};
                boost::system::error_code ep_error;
                const auto ep = socket.remote_endpoint(ep_error);
                if (!ep_error) {
                    arrival.peer = ep.address().to_string() + ":" + std::to_string(ep.port());
                    arrival.address = address_key(ep.address());
                }
                arrival.refusal = hub.admit(arrival.address);
                asio::post(worker.context, [this, &worker, s = std::move(socket),
                                            arrival = std::move(arrival)]() mutable {
                    make_session(hub, worker.lane, std::move(s), tls ? &*tls : nullptr,
                                 std::move(arrival))
                        ->start();
                });
                accept();
            });
    }

    // Out of descriptors (or any other failure of accept): the connections wait in the listen
    // queue while the server lets a little time pass, from 10 ms doubling to half a second,
    // instead of failing the next accept at once, in a loop that takes a core and a log line
    // each time. One line tells the start of such a spell, one its end.
    void pause_accepting(boost::system::error_code ec) {
        ++accept_failures;
        if (failures_in_row++ == 0)
            hub.log.error("accept failed: {}; new connections wait", ec.message());
        // Starts from 0, which the clamp lifts to 10 ms; then 20, 40, 80, 160 and 320, and 640 is
        // cut to 500.
        accept_delay = std::clamp(accept_delay * 2, std::chrono::milliseconds(10),
                                  std::chrono::milliseconds(500));
        accept_timer->expires_after(accept_delay);
        accept_timer->async_wait([this](boost::system::error_code wait) {
            if (!wait && acceptor && acceptor->is_open()) accept();
        });
    }

    Hub hub;
    std::optional<asio::ssl::context> tls;
    std::vector<std::unique_ptr<Worker>> workers;
    // Declared after the workers and so destroyed before them: acceptor and timer must not outlive
    // the context they run on.
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> accept_timer;
    std::chrono::milliseconds accept_delay{0};
    std::uint64_t failures_in_row = 0;
    // Atomic because accept_failures() may be read from any thread while the first worker counts.
    std::atomic<std::uint64_t> accept_failures{0};
    std::size_t next_worker = 0;
    std::uint16_t port = 0;
    bool running = false;
};

Server::Server(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Server::~Server() {
    stop();
}

std::uint16_t Server::start() {
    auto& im = *impl_;
    const auto& cfg = im.hub.config;
    im.hub.stopping = false;
    if (!cfg.cert_file.empty() || !cfg.key_file.empty())
        im.tls.emplace(hosting::tls_server_context(cfg.cert_file, cfg.key_file));
    unsigned n = cfg.threads ? cfg.threads : std::max(1u, std::thread::hardware_concurrency());
    std::vector<Lane*> lanes;
    for (unsigned i = 0; i < n; ++i) {
        im.workers.push_back(std::make_unique<Worker>(cfg));
        lanes.push_back(&im.workers.back()->lane);
    }
    im.hub.directory.set_lanes(std::move(lanes));
    if (!cfg.directory.empty()) im.hub.matchmaking = make_redis_matchmaking(im.hub);

    const tcp::endpoint endpoint(asio::ip::make_address(cfg.address), cfg.port);
    im.acceptor.emplace(im.workers[0]->context);
    im.accept_timer.emplace(im.workers[0]->context);
    im.acceptor->open(endpoint.protocol());
    im.acceptor->set_option(asio::socket_base::reuse_address(true));
    im.acceptor->bind(endpoint);
    im.acceptor->listen(asio::socket_base::max_listen_connections);
    im.port = im.acceptor->local_endpoint().port();
    im.accept();
    for (auto& w : im.workers)
        beat(*w, cfg.heartbeat);
    if (cfg.shed_lag.count() > 0 || cfg.shed_busy > 0)
        for (auto& w : im.workers)
            watch_load(*w, im.hub);
    if (cfg.rejoin_grace.count() > 0)
        for (auto& w : im.workers)
            sweep(*w, im.hub.clock);
    for (auto& w : im.workers)
        w->thread = std::thread([&ctx = w->context] { ctx.run(); });
    im.running = true;
    im.hub.log.info("listening on {}:{} with {} threads{}", cfg.address, im.port, n,
                    im.tls ? ", TLS" : "");
    if (!cfg.directory.empty())
        im.hub.log.info("node \"{}\" of the room directory at {}, reached at {}", cfg.node_id,
                        cfg.directory, cfg.advertise);
    return im.port;
}

void Server::stop() {
    auto& im = *impl_;
    if (!im.running) return;
    im.running = false;
    im.hub.stopping = true;
    // The other nodes stop sending clients here; this node's rooms leave the shared directory.
    im.hub.matchmaking->stop();
    std::promise<void> closed;
    asio::post(im.workers[0]->context, [&] {
        boost::system::error_code ignored;
        im.acceptor->close(ignored);
        im.accept_timer->cancel();
        closed.set_value();
    });
    closed.get_future().wait();
    for (auto& w : im.workers)
        asio::post(w->context, [&w = *w] {
            // Copy first: a session leaves the list when it ends.
            std::vector<std::shared_ptr<Session>> all;
            for (auto& [id, weak] : w.lane.sessions())
                if (auto s = weak.lock()) all.push_back(std::move(s));
            for (auto& s : all)
                s->shut_down();
        });
    // Clients normally answer the close at once; a silent one is given a little time.
    const auto deadline = std::chrono::steady_clock::now() + im.hub.config.handshake_timeout;
    while (im.hub.connections.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (auto& w : im.workers) {
        w->guard.reset();
        w->context.stop();
    }
    for (auto& w : im.workers)
        if (w->thread.joinable()) w->thread.join();
    im.hub.directory.clear();
    im.hub.directory.set_lanes({});
    for (auto& w : im.workers)
        w->lane.clear();
    im.acceptor.reset();
    im.accept_timer.reset();
    for (auto& w : im.workers)
        w->lane.shut_down();
    im.workers.clear();
    im.hub.matchmaking = make_local_matchmaking(im.hub);
    im.hub.overloaded_workers = 0;
    im.hub.log.info("stopped");
}

std::uint16_t Server::port() const {
    return impl_->port;
}
std::size_t Server::connections() const {
    return impl_->hub.connections.load();
}
std::uint64_t Server::accept_failures() const {
    return impl_->accept_failures.load();
}
void Server::set_now(std::chrono::milliseconds now) {
    auto& im = *impl_;
    im.hub.clock.set(now);
    if (!im.running) return;
    on_every_worker(im.workers, [&im, t = im.hub.clock.now()](Worker& w) {
        w.lane.sweep(t);
        // A spell of lag may be over by now.
        w.lag_gauge.observe({}, t);
        update_load(w, im.hub);
    });
}

void Server::observe_load(std::chrono::milliseconds lag, double busy) {
    auto& im = *impl_;
    if (!im.running) return;
    on_every_worker(im.workers, [&im, lag, busy](Worker& w) {
        w.lag_gauge.observe(lag, im.hub.clock.now());
        w.busy_gauge.observe_share(busy);
        update_load(w, im.hub);
    });
}

std::size_t Server::rooms() const {
    return impl_->hub.directory.room_count();
}

} // namespace server
