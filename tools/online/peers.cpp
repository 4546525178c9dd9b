#include "tools/online/peers.hpp"

#include "app/app_setup.hpp"
#include "server/memory.hpp"
#include "server/server.hpp"
#include "tools/online/in_process.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace online {

using Clock = std::chrono::steady_clock;

server::Config LocalServerConfig() {
    server::Config c;
    c.address = "127.0.0.1";
    c.port = 0;
    c.threads = 2;
    c.log_level = server::LogLevel::Off;
    c.handshake_timeout = std::chrono::milliseconds(2000);
    c.rate_per_second = 1e9;
    c.rate_burst = 1e9;
    // Every peer comes from one address, and peers stepped together join far faster than people
    // do (the join limit counts wall-clock time too): both out of the way.
    c.max_per_address = 0;
    c.join_rate_per_second = 0;
    // Peers run as fast as the machine lets them: a busy worker is the point, not an overload.
    c.shed_lag = std::chrono::milliseconds(0);
    c.shed_busy = 0;
    return c;
}

LocalServer::LocalServer(server::Config config)
    : server_(std::make_unique<server::Server>(std::move(config))) {
    port_ = server_->start();
}

LocalServer::~LocalServer() {
    stop();
}

void LocalServer::stop() {
    server_->stop();
}

std::string LocalServer::url() const {
    return "ws://127.0.0.1:" + std::to_string(port_);
}

Peer::Peer(PeerOptions options) : options_(std::move(options)) {
    if (options_.in_process) {
        Scope here(*this);
        make();
        return;
    }
    thread_ = std::thread([this] { loop(); });
    // Made on the peer's thread: the game's state there is its own.
    std::promise<void> made;
    auto ready = made.get_future();
    enqueue([this, &made] {
        try {
            make();
            made.set_value();
        } catch (...) {
            engine_.reset();
            session_.reset();
            made.set_exception(std::current_exception());
        }
    });
    try {
        ready.get();
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
        throw;
    }
}

void Peer::make() {
    engine::EngineOptions o;
    o.virtual_clock = true;
    o.skip_idle_frames = options_.skip_idle_frames;
    o.memory_store = true;
    o.platform.seed = options_.seed;
    o.platform.language = engine::SystemLanguage::English;
    o.log_level = options_.log_level;
    o.log_stderr = options_.log_stderr;
    net::Settings net;
    net.server_url = options_.in_process ? "in-process" : options_.server_url;
    if (options_.in_process) {
        cable_ = std::make_unique<Cable>(options_.in_process->server());
        net.connector = cable_->connector();
        // A lost connection's retries wait on the peer's own clock, as everything else does.
        net.clock = [this] { return std::chrono::milliseconds(engine_ ? engine_->now() : 0); };
    }
    session_ = std::make_unique<net::Session>(net);
    engine_ = std::make_unique<engine::Engine>(o);
    if (options_.setup) options_.setup(*engine_, *session_);
    if (options_.scenes) RegisterMirvaloScenes(*engine_, nullptr, nullptr, session_.get());
}

Peer::~Peer() {
    if (auto* world = options_.in_process) {
        {
            Scope here(*this);
            engine_.reset();
            session_.reset();
        }
        if (world->holder_ == this) world->holder_ = nullptr;
        return;
    }
    // The scenes go first (they listen to the session), then the session and its socket.
    enqueue([this] {
        engine_.reset();
        session_.reset();
    });
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Peer::hold() {
    InProcess& world = *options_.in_process;
    if (world.holder_ == this) return;
    if (world.holder_) world.holder_->statics_.Save();
    statics_.Put();
    world.holder_ = this;
}

Peer::Scope::Scope(Peer& peer) : world_(peer.options_.in_process) {
    if (!world_) return;
    outer_ = world_->holder_;
    was_inside_ = world_->inside_;
    peer.hold();
    world_->inside_ = true;
}

Peer::Scope::~Scope() {
    if (!world_) return;
    world_->inside_ = was_inside_;
    // The state goes back only to a peer whose work this one interrupted; otherwise it stays
    // until another peer runs, so that a peer running twice in a row swaps nothing.
    if (was_inside_ && outer_ && world_->holder_ != outer_) outer_->hold();
}

namespace {
// How long a thread that waits for work from a lockstep spins before it sleeps: the next job
// of a step comes within microseconds, and waking a sleeping thread costs far more.
constexpr auto kSpin = std::chrono::microseconds(200);

template <class Ready> void Spin(Ready ready) {
    const auto until = Clock::now() + kSpin;
    while (!ready() && Clock::now() < until)
        std::this_thread::yield();
}
} // namespace

namespace detail {
// Counted under the lock and waited for through it: once the waiter has the lock, the last
// arrival is done with the object, which the waiter may then destroy.
void Countdown::arrive() {
    std::lock_guard lock(mutex_);
    if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) done_.notify_all();
}

void Countdown::wait() {
    auto finished = [this] { return left_.load(std::memory_order_acquire) == 0; };
    Spin(finished);
    std::unique_lock lock(mutex_);
    done_.wait(lock, finished);
}
} // namespace detail

void Peer::enqueue(std::function<void()> job) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        queued_.fetch_add(1, std::memory_order_release);
        wake = sleeping_;
    }
    if (wake) wake_.notify_all();
}

void Peer::loop() {
    for (;;) {
        Spin([this] { return queued_.load(std::memory_order_acquire) > 0; });
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            sleeping_ = true;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            sleeping_ = false;
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            queued_.fetch_sub(1, std::memory_order_relaxed);
        }
        job();
    }
}

Lockstep::Lockstep(std::vector<Peer*> peers, LockstepOptions options)
    : options_(options), order_rng_(options.seed) {
    for (Peer* p : peers)
        add(*p);
}

void Lockstep::add(Peer& peer) {
    const std::int64_t t = now_;
    peer.run([t](engine::Engine& e) {
        if (e.now() < t) e.run_for(t - e.now());
    });
    // The first peers set the common time: a lockstep over peers that already ran goes on
    // from the furthest clock.
    if (peers_.empty()) now_ = std::max(now_, peer.run([](engine::Engine& e) { return e.now(); }));
    peers_.push_back(&peer);
}

void Lockstep::remove(const Peer& peer) {
    std::erase(peers_, &peer);
    std::erase(order_, &peer);
}

namespace {

struct Pumped {
    std::size_t delivered = 0;
    bool quiet = true;
};

// On the peer's own thread: delivers until no request waits for an answer. A peer loading a
// scene is quiet at once: what it holds waits for the scene, which loads in the next step.
Pumped PumpQuiet(net::Client& c, Clock::time_point deadline) {
    Pumped r;
    // An answer from a server on this machine comes within a fraction of a millisecond: polled
    // for that long it is seen sooner than a sleeping thread would wake for it.
    const auto poll_until = Clock::now() + kSpin;
    for (;;) {
        r.delivered += c.pump();
        if (c.loading_scene() || !c.busy()) return r;
        const auto now = Clock::now();
        if (now > deadline) {
            r.quiet = false;
            return r;
        }
        if (now < poll_until)
            std::this_thread::yield();
        else
            c.wait(std::chrono::milliseconds(2));
    }
}

} // namespace

bool Lockstep::settle() {
    return settle_after({});
}

bool Lockstep::settle_in_process(const std::function<void(Peer&)>& first) {
    if (order_.size() != peers_.size()) order_ = peers_;
    // The server's clock (a dropped player's grace) is the peers' common virtual time.
    options_.in_process->server().set_now(std::chrono::milliseconds(now_));
    // Server and peers in turn until a whole pass moved nothing: every frame written has been
    // read, every answer delivered. A peer whose client has nothing to deliver is passed over
    // (its client's state is its own, not the game's: no need to put the peer's game in place
    // to ask). Far more passes than a burst of calls takes.
    for (int pass = 0; pass < 100'000; ++pass) {
        const std::size_t ran = pass == 0 ? 0 : options_.in_process->run();
        std::size_t delivered = 0;
        std::string waiting;
        for (Peer* p : order_) {
            auto& c = p->client();
            if (pass > 0 && !c.busy()) continue;
            Peer::Scope here(*p);
            if (pass == 0 && first) first(*p);
            delivered += c.pump();
            // A peer loading a scene holds what came until the scene is up, at the next step.
            // (Only a pass after the first can be the last, which tells who waits.)
            if (pass > 0 && !c.loading_scene() && c.busy())
                waiting += (waiting.empty() ? "" : ", ") + p->name();
        }
        if (pass == 0 || ran > 0 || delivered > 0) continue;
        if (waiting.empty()) return true;
        failure_ = fmt::format("at {} ms the server is idle but {} still wait for an answer", now_,
                               waiting);
        return false;
    }
    failure_ = fmt::format("the peers kept sending without time passing, at {} ms", now_);
    return false;
}

bool Lockstep::settle_after(const std::function<void(Peer&)>& first) {
    if (options_.in_process) return settle_in_process(first);
    const auto deadline = Clock::now() + options_.settle_limit;
    // The first pass also does what the step does on each peer (one trip to every thread less).
    const std::function<void(Peer&)>* before = first ? &first : nullptr;
    auto pass = [&](bool barrier, std::size_t& delivered) {
        const auto results = each([barrier, deadline, before](Peer& p) {
            if (before) (*before)(p);
            if (barrier) p.client().sync();
            return PumpQuiet(p.client(), deadline);
        });
        before = nullptr;
        bool quiet = true;
        std::string waiting;
        for (std::size_t i = 0; i < results.size(); ++i) {
            delivered += results[i].delivered;
            if (results[i].quiet) continue;
            quiet = false;
            waiting += (waiting.empty() ? "" : ", ") + peers_[i]->name();
        }
        if (!quiet)
            failure_ = fmt::format("the network did not settle within {} ms at {} ms: {} still "
                                   "waiting for the server",
                                   options_.settle_limit.count(), now_, waiting);
        return quiet;
    };
    for (;;) {
        std::size_t delivered = 0;
        if (!pass(false, delivered)) return false;
        for (int round = 0; round < 2; ++round)
            if (!pass(true, delivered)) return false;
        if (delivered == 0) return true;
        if (Clock::now() > deadline) {
            failure_ =
                fmt::format("the peers kept sending for {} ms without time passing, at {} ms",
                            options_.settle_limit.count(), now_);
            return false;
        }
    }
}

bool Lockstep::step_to(std::int64_t t) {
    now_ = t;
    if (options_.in_process) {
        order_ = peers_;
        std::shuffle(order_.begin(), order_.end(), order_rng_);
    }
    return settle_after([t](Peer& p) {
        auto& e = p.engine();
        if (e.now() < t) e.run_for(t - e.now());
    });
}

bool Lockstep::advance(std::int64_t ms, std::int64_t step_ms) {
    const std::int64_t step = step_ms > 0 ? step_ms : options_.step_ms;
    const std::int64_t target = now_ + ms;
    while (now_ < target)
        if (!step_to(std::min(now_ + step, target))) return false;
    return true;
}

bool Lockstep::run_until(const std::function<bool()>& done, std::int64_t max_ms,
                         std::int64_t step_ms) {
    const std::int64_t step = step_ms > 0 ? step_ms : options_.step_ms;
    const std::int64_t limit = now_ + max_ms;
    if (!settle()) return false;
    while (!done()) {
        if (now_ >= limit) {
            failure_ =
                fmt::format("not done within {} ms of virtual time (now {} ms)", max_ms, now_);
            return false;
        }
        if (!step_to(std::min(now_ + step, limit))) return false;
    }
    return true;
}

bool Lockstep::run_until_all(const std::function<bool(Peer&)>& check, std::int64_t max_ms,
                             std::int64_t step_ms) {
    return run_until(
        [&] {
            const auto held = each([&check](Peer& p) { return check(p); });
            return std::all_of(held.begin(), held.end(), [](bool b) { return b; });
        },
        max_ms, step_ms);
}

} // namespace online
