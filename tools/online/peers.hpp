#pragma once

// Several online peers in one process, each a whole app (engine, both scenes, its own
// networking session) on a thread of its own, against a room server on 127.0.0.1; their virtual
// clocks step together and the network settles between steps, so that online games run fast
// and repeat exactly.
//
// Game state is per thread: everything that touches a peer's engine, scenes or client runs on
// that peer's thread, through run() (blocking) or post() (a future).
//
//   online::LocalServer server;                       // free port, stopped when it goes
//   online::Peer a({.server_url = server.url(), .name = "A", .seed = 1});
//   online::Peer b({.server_url = server.url(), .name = "B", .seed = 2});
//   online::Lockstep step({&a, &b});
//   a.run([](engine::Engine& e) { return e.click("MultiplayerB"); });
//   step.advance(500);                                 // both clocks +500 ms, settled
//   step.run_until_all([](online::Peer& p) { return p.client().in_room(); }, 10'000);
//   const bool master = a.run([&a](engine::Engine&) { return a.client().is_master(); });
//
// A step that cannot settle within the real-time limit (a peer still waiting for an answer)
// makes advance(), settle() and run_until*() return false; failure() says which peer waited.
//
// The same peers without sockets or threads: made with `in_process` (see in_process.hpp), each
// runs on the caller's thread with its own copy of the game's per-thread state, and a lockstep
// with the same `in_process` settles by running the server and the peers in turn until nothing
// moves, in an order drawn from its seed at every step.

#include "engine/engine.hpp"
#include "net/session.hpp"
#include "players/game_statics.hpp"
#include "server/config.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace server {
class Server;
}

namespace online {

class Cable;
class InProcess;
class Lockstep;

namespace detail {
// Counts jobs of several threads down; the waiting thread spins a moment before it sleeps, since
// the peers' answers to one step come within microseconds.
class Countdown {
public:
    explicit Countdown(std::size_t n) : left_(n) {}
    void arrive();
    void wait();

private:
    std::atomic<std::size_t> left_;
    std::mutex mutex_;
    std::condition_variable done_;
};
} // namespace detail

// A server for tests and tools: 127.0.0.1, any free port, no log, and no message-rate limit
// worth the name (peers stepped together send their barriers far faster than people play).
server::Config LocalServerConfig();

// A room server in this process for as long as the object lives.
class LocalServer {
public:
    explicit LocalServer(server::Config config = LocalServerConfig());
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "ws://127.0.0.1:PORT"
    std::string url() const;
    server::Server& server() { return *server_; }
    void stop();

private:
    std::unique_ptr<server::Server> server_;
    std::uint16_t port_ = 0;
};

struct PeerOptions {
    std::string server_url; // unused in process
    // Set: the peer has no thread of its own and reaches this server through memory.
    InProcess* in_process = nullptr;
    // For logs and failure messages.
    std::string name = "peer";
    // Seeds the platform: every shuffle and draw of this peer repeats.
    std::uint64_t seed = 1;
    // Registers the app's menu and game scenes with the peer's session and loads the menu
    // (after `setup`). Off: `setup` registers and loads scenes of its own.
    bool scenes = true;
    bool skip_idle_frames = true;
    engine::LogLevel log_level = engine::LogLevel::Warning;
    bool log_stderr = false;
    // Runs on the peer's thread once the engine and the session exist, before the scenes are
    // registered: settings to write, scenes of a test's own.
    std::function<void(engine::Engine&, net::Session&)> setup;
};

// One app: made on its own thread, and torn down there when the object goes.
class Peer {
public:
    explicit Peer(PeerOptions options);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Runs f(engine) on the peer's thread; the future holds its result or its exception.
    template <class F> auto post(F&& f) -> std::future<std::invoke_result_t<F&, engine::Engine&>> {
        using R = std::invoke_result_t<F&, engine::Engine&>;
        auto task = std::make_shared<std::packaged_task<R()>>(
            [this, fn = std::forward<F>(f)]() mutable -> R { return fn(*engine_); });
        auto result = task->get_future();
        if (options_.in_process) {
            Scope here(*this);
            (*task)();
        } else if (on_own_thread()) {
            (*task)();
        } else {
            enqueue([task] { (*task)(); });
        }
        return result;
    }
    // The same, waiting for the result (exceptions are thrown here).
    template <class F> auto run(F&& f) -> std::invoke_result_t<F&, engine::Engine&> {
        if (options_.in_process) {
            Scope here(*this);
            return f(*engine_);
        }
        return post(std::forward<F>(f)).get();
    }

    // In process: this peer's game state is the thread's while the scope lasts; a peer whose
    // work runs inside another's gives the outer one its state back at the end.
    class Scope {
    public:
        explicit Scope(Peer& peer);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        InProcess* world_;
        Peer* outer_ = nullptr;
        bool was_inside_ = false;
    };

    // For use on the peer's thread only (inside run() or post()).
    engine::Engine& engine() { return *engine_; }
    net::Session& session() { return *session_; }
    net::Client& client() { return session_->client(); }
    // In process: the way to the server, which may be pulled out (see Cable); null over sockets.
    Cable* cable() { return cable_.get(); }

    const PeerOptions& options() const { return options_; }
    const std::string& name() const { return options_.name; }
    bool on_own_thread() const {
        return options_.in_process || std::this_thread::get_id() == thread_.get_id();
    }
    bool in_process() const { return options_.in_process != nullptr; }

private:
    friend class Lockstep;
    void make();
    void enqueue(std::function<void()> job);
    void loop();
    void hold(); // makes this peer's game state the thread's

    PeerOptions options_;
    std::unique_ptr<Cable> cable_;
    std::unique_ptr<net::Session> session_; // outlives the engine: the scenes listen to it
    std::unique_ptr<engine::Engine> engine_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::atomic<std::size_t> queued_{0};
    bool sleeping_ = false;
    bool stopping_ = false;
    GameStatics statics_; // in process: this peer's game state while another's is the thread's
    std::thread thread_;  // last: it runs on the members above
};

struct LockstepOptions {
    // Virtual time of one step; one fixed step of the engine by default.
    std::int64_t step_ms = 20;
    // Real time one settle may take before it gives up.
    std::chrono::milliseconds settle_limit{10000};
    // Set: the peers are in process on this server (every one of them).
    InProcess* in_process = nullptr;
    // In process: draws the order in which the peers step and pump at every step.
    std::uint64_t seed = 1;
};

// Steps several peers' virtual clocks together and lets the network settle between steps:
// every peer pumps its client on its own thread until no request waits for an answer, then
// two rounds of barriers through the server (the first passes every room what was sent so far,
// the second every client what the rooms handed on), again until a whole pass delivered
// nothing. The peers are not owned; a peer that leaves is removed before it is destroyed.
class Lockstep {
public:
    explicit Lockstep(std::vector<Peer*> peers = {}, LockstepOptions options = {});

    // A peer that joins late is brought to the common time first.
    void add(Peer& peer);
    void remove(const Peer& peer);
    const std::vector<Peer*>& peers() const { return peers_; }
    // The common virtual time of the peers.
    std::int64_t now() const { return now_; }
    const LockstepOptions& options() const { return options_; }

    bool settle();
    // Every peer's clock `ms` further, in steps of `step_ms` (0: the options' step), settled
    // after each.
    bool advance(std::int64_t ms, std::int64_t step_ms = 0);
    // Steps until `done()` holds after a settle; it runs here and asks the peers through run().
    bool run_until(const std::function<bool()>& done, std::int64_t max_ms,
                   std::int64_t step_ms = 0);
    // Steps until `check` holds on every peer, each evaluated on its own peer's thread.
    bool run_until_all(const std::function<bool(Peer&)>& check, std::int64_t max_ms,
                       std::int64_t step_ms = 0);

    // f(peer) on every peer at once, each on its own thread; the results in the peers' order
    // (nothing when f returns nothing). An exception is thrown once every peer is done.
    template <class F> auto each(F&& f) {
        using R = std::invoke_result_t<F&, Peer&>;
        using Slot = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;
        const std::size_t n = peers_.size();
        std::vector<Slot> results(n);
        std::vector<std::exception_ptr> errors(n);
        detail::Countdown done(n);
        for (std::size_t i = 0; i < n; ++i) {
            Peer* p = peers_[i];
            auto job = [&f, &results, &errors, &done, p, i] {
                try {
                    if constexpr (std::is_void_v<R>)
                        f(*p);
                    else
                        results[i].emplace(f(*p));
                } catch (...) {
                    errors[i] = std::current_exception();
                }
                done.arrive();
            };
            if (p->in_process()) {
                Peer::Scope here(*p);
                job();
            } else if (p->on_own_thread()) {
                job();
            } else
                p->enqueue(std::move(job));
        }
        done.wait();
        for (auto& e : errors)
            if (e) std::rethrow_exception(e);
        if constexpr (!std::is_void_v<R>) {
            std::vector<R> out;
            out.reserve(n);
            for (auto& r : results)
                out.push_back(std::move(*r));
            return out;
        }
    }

    // Why the last call that returned false did.
    const std::string& failure() const { return failure_; }

private:
    bool step_to(std::int64_t t);
    // Settles, running `first` on every peer's thread ahead of the first pass.
    bool settle_after(const std::function<void(Peer&)>& first);
    bool settle_in_process(const std::function<void(Peer&)>& first);

    std::vector<Peer*> peers_;
    LockstepOptions options_;
    std::mt19937_64 order_rng_;
    std::vector<Peer*> order_; // in process: the order of this step
    std::int64_t now_ = 0;
    std::string failure_;
};

} // namespace online
