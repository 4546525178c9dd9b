#include "tools/online/peers.hpp"

#include "app/app_setup.hpp"
#include "server/server.hpp"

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

Peer::Peer(PeerOptions options) : options_(std::move(options)), thread_([this] { loop(); }) {
    // Made on the peer's thread: the game's state there is its own.
    std::promise<void> made;
    auto ready = made.get_future();
    enqueue([this, &made] {
        try {
            engine::EngineOptions o;
            o.virtual_clock = true;
            o.skip_idle_frames = options_.skip_idle_frames;
            o.memory_store = true;
            o.platform.seed = options_.seed;
            o.platform.language = engine::SystemLanguage::English;
            o.log_level = options_.log_level;
            o.log_stderr = options_.log_stderr;
            net::Settings net;
            net.server_url = options_.server_url;
            session_ = std::make_unique<net::Session>(net);
            engine_ = std::make_unique<engine::Engine>(o);
            if (options_.setup) options_.setup(*engine_, *session_);
            if (options_.scenes) RegisterMirvaloScenes(*engine_, nullptr, nullptr, session_.get());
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

Peer::~Peer() {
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

void Peer::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void Peer::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

Lockstep::Lockstep(std::vector<Peer*> peers, LockstepOptions options) : options_(options) {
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
    for (;;) {
        r.delivered += c.pump();
        if (c.loading_scene() || !c.busy()) return r;
        if (Clock::now() > deadline) {
            r.quiet = false;
            return r;
        }
        c.wait(std::chrono::milliseconds(2));
    }
}

} // namespace

bool Lockstep::settle() {
    const auto deadline = Clock::now() + options_.settle_limit;
    auto pass = [&](bool barrier, std::size_t& delivered) {
        const auto results = each([barrier, deadline](Peer& p) {
            if (barrier) p.client().sync();
            return PumpQuiet(p.client(), deadline);
        });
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
    each([t](Peer& p) {
        auto& e = p.engine();
        if (e.now() < t) e.run_for(t - e.now());
    });
    now_ = t;
    return settle();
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
