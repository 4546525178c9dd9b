#include "tools/load/load.hpp"

#include "net/link.hpp"
#include "net/wire.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <queue>
#include <random>
#include <thread>
#include <unistd.h>

namespace load {

namespace asio = boost::asio;
namespace wire = net::wire;
using Clock = std::chrono::steady_clock;

namespace {

const Clock::time_point epoch = Clock::now();
std::int32_t now_us() {
    return static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch).count());
}

struct Shared {
    Options options;
    std::atomic<std::int64_t> ready{0};
    std::atomic<std::int64_t> closed{0};
    Clock::time_point stop_at;
    std::int32_t started_us = 0;
};

// What the clients of one load thread measured together. The latencies go in 10 us buckets, a
// flat array up to a second and a map beyond: a tree walk per delivered message cost the load
// tool a tenth of its time, taken from the server it measures.
struct Tally {
    static constexpr std::int64_t flat_buckets = 100000;
    Result result;
    std::vector<std::int64_t> flat = std::vector<std::int64_t>(flat_buckets, 0);
    // Read by the main thread while the clients run, to know when all has arrived.
    alignas(64) std::atomic<std::int64_t> sent{0};
    std::atomic<std::int64_t> delivered{0};

    void add_latency(std::int64_t us) {
        const auto bucket = us / 10;
        if (bucket < flat_buckets)
            ++flat[static_cast<std::size_t>(bucket)];
        else
            ++result.latency_us[bucket * 10];
        result.max_latency_us = std::max(result.max_latency_us, us);
    }
    void add_to_second(std::int64_t second, std::int64_t us) {
        if (second < 0) return;
        const auto i = static_cast<std::size_t>(second);
        if (i >= result.delivered_per_second.size()) {
            result.delivered_per_second.resize(i + 1, 0);
            result.max_us_per_second.resize(i + 1, 0);
        }
        ++result.delivered_per_second[i];
        result.max_us_per_second[i] = std::max(result.max_us_per_second[i], us);
    }
    Result take() {
        for (std::int64_t b = 0; b < flat_buckets; ++b)
            if (flat[static_cast<std::size_t>(b)])
                result.latency_us[b * 10] += flat[static_cast<std::size_t>(b)];
        return result;
    }
};

class LoadClient;

// The send times of one thread's clients, with one timer for them all: woken for the earliest,
// it sends for every client due within the next millisecond. A timer per client cost the load
// tool a wake-up per message.
class Pacer {
public:
    explicit Pacer(asio::io_context& io) : timer_(io) {}
    void add(Clock::time_point at, std::shared_ptr<LoadClient> client);
    void stop() {
        timer_.cancel();
        due_ = {};
    }

private:
    struct Entry {
        Clock::time_point at;
        std::shared_ptr<LoadClient> client;
        bool operator>(const Entry& o) const { return at > o.at; }
    };
    void arm();
    void fire();

    asio::steady_timer timer_;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> due_;
    Clock::time_point armed_ = Clock::time_point::max();
};

// One simulated player: joins its room, then sends card-game-like traffic at the set rate and
// checks every message of the others for order and delay.
class LoadClient : public std::enable_shared_from_this<LoadClient> {
public:
    LoadClient(asio::io_context& io, Shared& shared, Tally& tally, Pacer& pacer, std::string room)
        : io_(io), shared_(shared), tally_(tally), result_(tally.result), pacer_(pacer),
          room_(std::move(room)) {}

    void open(const net::Endpoint& endpoint) {
        net::Link::Handlers h;
        auto self = shared_from_this();
        h.opened = [self] { self->send(wire::Hello{self->shared_.options.version, "load"}); };
        h.message = [self](std::string_view frame) { self->on_frame(frame); };
        h.closed = [self](const std::string&, bool, bool) {
            if (!self->closing_) ++self->result_.failures;
            self->closing_ = true;
            // The link's handlers hold this client: let go of the link outside its own call.
            asio::post(self->io_, [self] {
                self->link_.reset();
                ++self->shared_.closed;
            });
        };
        // No keep-alive of its own (heartbeat 0): the run is bounded anyway, and the timer Beast
        // re-arms at every frame read is time the server being measured does not get.
        link_ = net::Link::create(io_.get_executor(), nullptr,
                                  {std::chrono::seconds(20), std::chrono::milliseconds(0)},
                                  std::move(h));
        link_->open(endpoint);
        ++result_.clients;
    }

    void start(std::uint32_t seed) {
        std::mt19937 rng(seed);
        const auto period = std::chrono::duration<double>(1.0 / shared_.options.rate);
        period_ = std::chrono::duration_cast<Clock::duration>(period);
        // Spread the first messages over one period so the clients do not send in step.
        next_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   period * std::uniform_real_distribution<double>(0, 1)(rng));
        pacer_.add(next_, shared_from_this());
    }

    Clock::time_point next() const { return next_; }
    // Sends the message due; false once the client is done sending.
    bool due(Clock::time_point now) {
        if (closing_ || now >= shared_.stop_at) return false;
        tick();
        next_ += period_;
        return true;
    }

    void close() {
        closing_ = true;
        if (link_) link_->close();
    }

private:
    void send(const wire::ClientMessage& m) {
        link_->send(std::make_shared<const wire::Bytes>(wire::encode(m)));
    }

    void tick() {
        const auto seq = ++seq_;
        const auto t = now_us();
        const auto& o = shared_.options;
        if (o.properties_every > 0 && seq % o.properties_every == 0) {
            send(wire::SetProperties{actor_,
                                     {{"Points", std::to_string(seq) + ":" + std::to_string(t)}}});
        } else {
            const auto target = (o.buffered_every > 0 && seq % o.buffered_every == 0)
                                    ? net::Target::OthersBuffered
                                    : net::Target::Others;
            send(wire::Rpc{
                1,
                "PlayAnim",
                target,
                {seq, t, true, std::string("0.4"), std::vector<std::int32_t>{seq % 32, 3, 1}}});
        }
        ++result_.sent;
        result_.expected += 3;
        tally_.sent.fetch_add(1, std::memory_order_relaxed);
    }

    void arrived(std::int32_t sender, std::int32_t seq, std::int32_t t) {
        // Against the clock read when the frame came in, not after the messages before it in
        // the frame were looked at.
        const auto latency = std::max(0, arrived_at_ - t);
        tally_.add_latency(latency);
        tally_.add_to_second((arrived_at_ - shared_.started_us) / 1000000, latency);
        auto it = std::find_if(next_seq_.begin(), next_seq_.end(),
                               [sender](const auto& p) { return p.first == sender; });
        if (it == next_seq_.end()) it = next_seq_.insert(next_seq_.end(), {sender, 0});
        if (seq != it->second + 1) ++result_.out_of_order;
        it->second = seq;
        ++result_.delivered;
        tally_.delivered.fetch_add(1, std::memory_order_relaxed);
    }

    void on_frame(std::string_view frame) {
        arrived_at_ = now_us();
        std::vector<wire::ServerMessage> messages;
        try {
            messages = wire::decode_server_frame(frame);
        } catch (const wire::ProtocolError&) {
            ++result_.failures;
            return;
        }
        for (const auto& m : messages)
            on_message(m);
    }

    void on_message(const wire::ServerMessage& m) {
        if (std::holds_alternative<wire::Welcome>(m)) {
            send(wire::JoinOrCreate{room_, {4, true, false}});
        } else if (auto* j = std::get_if<wire::JoinedRoom>(&m)) {
            actor_ = j->local_actor;
            members_ = static_cast<int>(j->players.size());
            ++result_.connected;
            check_full();
        } else if (std::holds_alternative<wire::PlayerEntered>(m)) {
            ++members_;
            check_full();
        } else if (auto* r = std::get_if<wire::RpcEvent>(&m)) {
            if (r->params.size() >= 2)
                arrived(r->sender, std::get<std::int32_t>(r->params[0]),
                        std::get<std::int32_t>(r->params[1]));
        } else if (auto* p = std::get_if<wire::PropertiesChanged>(&m)) {
            if (p->actor == actor_) return; // our own echo
            auto it = p->properties.find("Points");
            if (it == p->properties.end()) return;
            const auto colon = it->second.find(':');
            arrived(p->actor, std::stoi(it->second.substr(0, colon)),
                    std::stoi(it->second.substr(colon + 1)));
        } else if (std::holds_alternative<wire::OpFailed>(m) ||
                   std::holds_alternative<wire::Error>(m)) {
            ++result_.failures;
        }
    }

    void check_full() {
        if (members_ == 4 && !counted_ready_) {
            counted_ready_ = true;
            ++shared_.ready;
        }
    }

    asio::io_context& io_;
    Shared& shared_;
    Tally& tally_;
    Result& result_; // the thread's, shared with its other clients
    Pacer& pacer_;
    std::string room_;
    std::shared_ptr<net::Link> link_;
    std::int32_t actor_ = 0;
    int members_ = 0;
    bool counted_ready_ = false;
    bool closing_ = false;
    std::int32_t seq_ = 0;
    std::int32_t arrived_at_ = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> next_seq_; // sender -> last seq seen
    Clock::duration period_{};
    Clock::time_point next_{};
};

void Pacer::add(Clock::time_point at, std::shared_ptr<LoadClient> client) {
    due_.push({at, std::move(client)});
    if (at < armed_) arm();
}

void Pacer::arm() {
    armed_ = due_.top().at;
    timer_.expires_at(armed_);
    timer_.async_wait([this](boost::system::error_code ec) {
        if (!ec) fire();
    });
}

void Pacer::fire() {
    armed_ = Clock::time_point::max();
    const auto now = Clock::now();
    const auto horizon = now + std::chrono::milliseconds(1);
    while (!due_.empty() && due_.top().at <= horizon) {
        auto client = due_.top().client;
        due_.pop();
        if (client->due(now)) due_.push({client->next(), std::move(client)});
    }
    if (!due_.empty()) arm();
}

template <class Pred> bool wait_until(Pred pred, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

Result run(const Options& options, int first_room, int rooms, const std::function<void()>& ready) {
    auto endpoint = net::parse_endpoint(options.server);
    if (!endpoint || endpoint->tls) throw std::runtime_error("--server must be a ws:// address");
    Shared shared;
    shared.options = options;
    shared.stop_at = Clock::time_point::max();

    struct Worker {
        asio::io_context io{1};
        asio::executor_work_guard<asio::io_context::executor_type> guard =
            asio::make_work_guard(io);
        Pacer pacer{io};
        std::thread thread;
        Tally tally;
        std::vector<std::shared_ptr<LoadClient>> clients;
    };
    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned i = 0; i < std::max(1u, options.threads); ++i) {
        workers.push_back(std::make_unique<Worker>());
        workers.back()->thread = std::thread([&io = workers.back()->io] { io.run(); });
    }
    const std::int64_t total = 4LL * rooms;
    for (int r = 0; r < rooms; ++r) {
        const auto name = "load-" + std::to_string(getpid()) + "-" + std::to_string(first_room + r);
        // A room's four clients share a thread: what the server sends to the room then wakes one
        // load thread, not three, and the load tool leaves more of the machine to the server.
        auto& w = *workers[static_cast<std::size_t>(r) % workers.size()];
        for (int c = 0; c < 4; ++c) {
            auto client = std::make_shared<LoadClient>(w.io, shared, w.tally, w.pacer, name);
            w.clients.push_back(client);
            asio::post(w.io, [client, endpoint = *endpoint] { client->open(endpoint); });
        }
        // Connects in batches so the server's listen queue is not overrun.
        if (r % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    wait_until([&] { return shared.ready.load() >= total; }, std::chrono::seconds(60));
    ready();

    const auto started = Clock::now();
    shared.started_us = now_us();
    shared.stop_at = started + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(options.seconds));
    std::uint32_t seed = static_cast<std::uint32_t>(first_room) * 7919u + 1u;
    for (auto& w : workers)
        for (auto& c : w->clients)
            asio::post(w->io, [c, s = seed++] { c->start(s); });
    std::this_thread::sleep_until(shared.stop_at);
    // A round through every worker: a tick that began before the stop has finished then, and
    // none starts after it, so the count of sent messages is final before the wait below.
    std::atomic<std::size_t> passed{0};
    for (auto& w : workers)
        asio::post(w->io, [&passed, &w = *w] {
            w.pacer.stop();
            ++passed;
        });
    wait_until([&] { return passed.load() >= workers.size(); }, std::chrono::seconds(30));
    // What is still on its way may arrive; then every client says goodbye.
    const auto sum = [&](auto field) {
        std::int64_t n = 0;
        for (auto& w : workers)
            n += (w->tally.*field).load();
        return n;
    };
    wait_until([&] { return sum(&Tally::delivered) >= 3 * sum(&Tally::sent); },
               std::chrono::seconds(5));
    for (auto& w : workers)
        for (auto& c : w->clients)
            asio::post(w->io, [c] { c->close(); });
    wait_until([&] { return shared.closed.load() >= total; }, std::chrono::seconds(10));
    for (auto& w : workers) {
        w->guard.reset();
        w->io.stop();
        w->thread.join();
    }
    Result result;
    for (auto& w : workers)
        result.merge(w->tally.take());
    result.send_seconds = options.seconds;
    return result;
}

void Result::merge(const Result& o) {
    clients += o.clients;
    connected += o.connected;
    sent += o.sent;
    expected += o.expected;
    delivered += o.delivered;
    out_of_order += o.out_of_order;
    failures += o.failures;
    send_seconds = std::max(send_seconds, o.send_seconds);
    for (const auto& [k, v] : o.latency_us)
        latency_us[k] += v;
    max_latency_us = std::max(max_latency_us, o.max_latency_us);
    if (o.delivered_per_second.size() > delivered_per_second.size()) {
        delivered_per_second.resize(o.delivered_per_second.size(), 0);
        max_us_per_second.resize(o.delivered_per_second.size(), 0);
    }
    for (std::size_t i = 0; i < o.delivered_per_second.size(); ++i) {
        delivered_per_second[i] += o.delivered_per_second[i];
        max_us_per_second[i] = std::max(max_us_per_second[i], o.max_us_per_second[i]);
    }
}

std::string Result::to_json() const {
    nlohmann::json j;
    j["clients"] = clients;
    j["connected"] = connected;
    j["sent"] = sent;
    j["expected"] = expected;
    j["delivered"] = delivered;
    j["out_of_order"] = out_of_order;
    j["failures"] = failures;
    j["send_seconds"] = send_seconds;
    j["max_latency_us"] = max_latency_us;
    j["delivered_per_second"] = delivered_per_second;
    j["max_us_per_second"] = max_us_per_second;
    auto& h = j["latency_us"] = nlohmann::json::array();
    for (const auto& [k, v] : latency_us)
        h.push_back({k, v});
    return j.dump();
}

Result Result::from_json(const std::string& text) {
    const auto j = nlohmann::json::parse(text);
    Result r;
    r.clients = j.at("clients");
    r.connected = j.at("connected");
    r.sent = j.at("sent");
    r.expected = j.at("expected");
    r.delivered = j.at("delivered");
    r.out_of_order = j.at("out_of_order");
    r.failures = j.at("failures");
    r.send_seconds = j.at("send_seconds");
    r.max_latency_us = j.at("max_latency_us");
    r.delivered_per_second = j.at("delivered_per_second").get<std::vector<std::int64_t>>();
    r.max_us_per_second = j.at("max_us_per_second").get<std::vector<std::int64_t>>();
    for (const auto& p : j.at("latency_us"))
        r.latency_us[p.at(0).get<std::int64_t>()] = p.at(1).get<std::int64_t>();
    return r;
}

} // namespace load
