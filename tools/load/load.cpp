#include "tools/load/load.hpp"

#include "net/link_asio.hpp"
#include "net/wire.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <queue>
#include <random>
#include <thread>
#include <unistd.h>

namespace load {

namespace asio = boost::asio;
namespace wire = net::wire;
using Clock = std::chrono::steady_clock;

namespace {

// Send times travel as 32-bit microseconds since the tool started: 35 minutes of room.
const Clock::time_point epoch = Clock::now();
std::int32_t now_us() {
    return static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch).count());
}

// Which of a client's numbered messages is what. Every client numbers its messages 1, 2, ...
// and the kind follows from the number alone, so a receiver can count what it should have got
// from the numbers of the first and last message it should have got.
struct Mix {
    int properties_every = 0;
    int buffered_every = 0;
    int buffered_limit = 0; // 0: none

    bool property(std::int64_t seq) const {
        return properties_every > 0 && seq % properties_every == 0;
    }
    // Buffered-kind numbers up to `seq`, before the limit.
    std::int64_t buffered_kind_upto(std::int64_t seq) const {
        if (buffered_every <= 0 || seq <= 0) return 0;
        std::int64_t n = seq / buffered_every;
        if (properties_every > 0)
            n -= seq / std::lcm<std::int64_t>(buffered_every, properties_every);
        return n;
    }
    bool buffered(std::int64_t seq) const {
        if (buffered_every <= 0 || seq % buffered_every != 0 || property(seq)) return false;
        return buffered_limit <= 0 || buffered_kind_upto(seq) <= buffered_limit;
    }
    std::int64_t buffered_upto(std::int64_t seq) const {
        const auto n = buffered_kind_upto(seq);
        return buffered_limit > 0 ? std::min<std::int64_t>(n, buffered_limit) : n;
    }
};

struct Shared {
    Options options;
    Mix mix;
    std::vector<net::Endpoint> endpoints; // the nodes, the first one alone without a directory
    std::int32_t level = 0;               // the hello's protocol level: the third follows redirects
    net::Target live_target = net::Target::Others;
    std::atomic<std::int64_t> ready{0};
    std::atomic<std::int64_t> opened{0};
    std::atomic<std::int64_t> closed{0};
    std::atomic<std::int64_t> seated{0}; // clients in a room now
    std::atomic<std::int64_t> done{0};   // clients whose closing round came back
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
struct LoadRoom;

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

// What one load thread runs: its clients, their rooms, the pacer and the churn.
struct Worker {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard = asio::make_work_guard(io);
    Pacer pacer{io};
    asio::steady_timer churn{io};
    std::mt19937 rng;
    std::thread thread;
    Tally tally;
    Shared* shared = nullptr;
    std::vector<std::shared_ptr<LoadRoom>> rooms;
    std::vector<std::shared_ptr<LoadClient>> all; // every client ever made here, for the end
    std::uint32_t next_seed = 1;
};

// What one receiver got from one sender, and the bounds of what it should have got: every
// message the room handled while both were in it. The room hands on each sender's messages in
// order, and a sender sees its own messages come back (the live ones go to all) in the room's
// order, between the joins and leaves of the others; so the last echo before a join or a leave
// tells exactly which messages the room handled before it. A buffered call gives no echo: one
// right after a leave may or may not have reached the leaver, and one before a join reaches the
// newcomer from the room's buffer anyway.
struct Pair {
    std::int64_t start = -1; // the sender's last echo before the receiver joined; -1: not seen
    std::int64_t end = -1;   // the sender's last message the receiver should have; -1: open
    bool receiver_left = false;
    std::int64_t received = 0;
    std::int64_t last = 0;
    std::int64_t first_live = 0; // the first unbuffered message received, 0: none yet
};

// One room as the load thread knows it. Its four players live on that thread, so the pairs'
// bounds are written by the senders and the counts by the receivers without a lock.
struct LoadRoom : std::enable_shared_from_this<LoadRoom> {
    std::string name;
    std::size_t owner = 0; // the node the room is made on
    Worker* worker = nullptr;
    std::vector<std::shared_ptr<LoadClient>> members;
    std::map<std::uint64_t, Pair> pairs; // sender << 32 | receiver
    int pending_left = 0;                // players still to see a leave
    int pending_entered = 0;             // players still to see a newcomer
    bool joining = false;                // a newcomer is on its way
    bool finishing = false;
    bool finished = false;
    bool others_opened = false;

    Pair& pair(std::int32_t sender, std::int32_t receiver) {
        return pairs[(static_cast<std::uint64_t>(static_cast<std::uint32_t>(sender)) << 32) |
                     static_cast<std::uint32_t>(receiver)];
    }
    bool stable() const { return pending_left == 0 && pending_entered == 0 && !joining; }
    void settled();
    void churn_one(std::mt19937& rng);
    void spawn();
    // Once the first player has made the room, the others ask for it.
    void open_others();
};

// One simulated player: joins its room, then sends card-game-like traffic at the set rate and
// checks every message of the others for order and delay.
class LoadClient : public std::enable_shared_from_this<LoadClient> {
public:
    // `node`: the index of the node this client asks first.
    LoadClient(Worker& w, std::shared_ptr<LoadRoom> room, bool newcomer, std::size_t node)
        : w_(w), shared_(*w.shared), tally_(w.tally), result_(w.tally.result),
          room_(std::move(room)), newcomer_(newcomer), node_(node) {}

    void open() {
        opened_us_ = now_us();
        connect(shared_.endpoints.at(node_));
        ++result_.clients;
    }

    void start(std::uint32_t seed) {
        std::mt19937 rng(seed);
        const auto period = std::chrono::duration<double>(1.0 / shared_.options.rate);
        period_ = std::chrono::duration_cast<Clock::duration>(period);
        // Spread the first messages over one period so the clients do not send in step.
        next_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   period * std::uniform_real_distribution<double>(0, 1)(rng));
        w_.pacer.add(next_, shared_from_this());
    }

    Clock::time_point next() const { return next_; }
    std::int32_t actor() const { return actor_; }
    // Sends the message due; false once the client is done sending.
    bool due(Clock::time_point now) {
        if (closing_ || stopped_ || now >= shared_.stop_at) return false;
        tick();
        next_ += period_;
        return true;
    }

    // The run is over: no more messages, then the closing round, which shows that everything
    // sent before it has arrived.
    void finish_sending() {
        stop();
        send(wire::Rpc{1, "End", net::Target::All, {}});
    }

    // Leaves the room for good; a newcomer takes the seat once the room has let go of it.
    void leave() {
        stop();
        leaving_ = true;
        --shared_.seated;
        send(wire::LeaveRoom{});
    }

    void close() {
        closing_ = true;
        if (link_) link_->close();
    }

private:
    void connect(const net::Endpoint& at) {
        net::Link::Handlers h;
        auto self = shared_from_this();
        // A link left for a redirect still closes, but is no longer this client's.
        const auto generation = ++generation_;
        h.opened = [self] {
            self->send(wire::Hello{self->shared_.options.version, "load", self->shared_.level});
        };
        h.message = [self](std::string_view frame) { self->on_frame(frame); };
        h.closed = [self, generation](const std::string&, bool, bool) {
            const bool current = generation == self->generation_;
            if (current && !self->closing_) ++self->result_.failures;
            if (current) self->closing_ = true;
            // The link's handlers hold this client: let go of the link outside its own call.
            asio::post(self->w_.io, [self, current] {
                if (current)
                    self->link_.reset();
                else
                    self->retired_.reset();
                ++self->shared_.closed;
            });
        };
        // No keep-alive of its own (heartbeat 0): the run is bounded anyway, and the timer Beast
        // re-arms at every frame read is time the server being measured does not get.
        link_ = net::create_asio_link(w_.io.get_executor(), nullptr,
                                      {std::chrono::seconds(20), std::chrono::milliseconds(0)},
                                      std::move(h));
        link_->open(at);
        ++shared_.opened;
    }

    // The room lives on another node: the join is asked again there, on a new connection.
    void follow(const wire::Redirect& r) {
        const auto at = net::parse_endpoint(r.url);
        if (!at || at->tls || retired_ || closing_) {
            ++result_.failures;
            return;
        }
        ++result_.redirected;
        retired_ = std::move(link_);
        ++generation_;
        retired_->close();
        connect(*at);
    }

    void stop() {
        stopped_ = true;
        for (auto peer : peers_) {
            auto& p = room_->pair(actor_, peer);
            if (p.end < 0) p.end = seq_;
        }
    }

    void send(const wire::ClientMessage& m) {
        if (link_) link_->send(std::make_shared<const wire::Bytes>(wire::encode(m)));
    }

    void tick() {
        const auto seq = ++seq_;
        const auto t = now_us();
        const auto& mix = shared_.mix;
        if (mix.property(seq)) {
            send(wire::SetProperties{actor_,
                                     {{"Points", std::to_string(seq) + ":" + std::to_string(t)}}});
        } else {
            const auto target =
                mix.buffered(seq) ? net::Target::OthersBuffered : shared_.live_target;
            send(wire::Rpc{
                1,
                "PlayAnim",
                target,
                {seq, t, true, std::string("0.4"), std::vector<std::int32_t>{seq % 32, 3, 1}}});
        }
        ++result_.sent;
    }

    void arrived(std::int32_t sender, std::int32_t seq, std::int32_t t) {
        if (sender == actor_) {
            last_echo_ = seq;
            return;
        }
        // A call from before this client asked to join came from the room's buffer: no delay
        // to speak of.
        if (t >= joining_us_) {
            // Against the clock read when the frame came in, not after the messages before it
            // in the frame were looked at.
            const auto latency = std::max(0, arrived_at_ - t);
            tally_.add_latency(latency);
            tally_.add_to_second((arrived_at_ - shared_.started_us) / 1000000, latency);
        }
        auto& p = room_->pair(sender, actor_);
        if (seq <= p.last) {
            ++result_.out_of_order;
            return;
        }
        if (p.first_live == 0 && !shared_.mix.buffered(seq)) p.first_live = seq;
        ++p.received;
        p.last = seq;
        ++result_.delivered;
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

    void forget(std::int32_t actor) {
        std::erase(peers_, actor);
        --members_;
    }

    void on_message(const wire::ServerMessage& m) {
        if (std::holds_alternative<wire::Welcome>(m)) {
            joining_us_ = now_us();
            send(wire::JoinOrCreate{room_->name, {4, true, false}});
        } else if (auto* j = std::get_if<wire::JoinedRoom>(&m)) {
            actor_ = j->local_actor;
            members_ = static_cast<int>(j->players.size());
            for (const auto& p : j->players)
                if (p.actor != actor_) {
                    peers_.push_back(p.actor);
                    room_->pair(actor_, p.actor).start = 0; // it has all of this client's
                }
            ++result_.connected;
            ++shared_.seated;
            if (!newcomer_ && room_->members.front().get() == this) room_->open_others();
            if (newcomer_) {
                ++result_.joined;
                result_.max_join_us =
                    std::max<std::int64_t>(result_.max_join_us, now_us() - opened_us_);
                room_->members.push_back(shared_from_this());
                room_->joining = false;
                if (!room_->finishing) start(w_.next_seed++);
                room_->settled();
            }
            check_full();
        } else if (auto* e = std::get_if<wire::PlayerEntered>(&m)) {
            ++members_;
            peers_.push_back(e->player.actor);
            room_->pair(actor_, e->player.actor).start = last_echo_;
            if (newcomer_seen(e->player.actor)) room_->settled();
            check_full();
        } else if (auto* l = std::get_if<wire::PlayerLeft>(&m)) {
            auto& p = room_->pair(actor_, l->actor);
            if (p.end < 0) {
                p.end = last_echo_;
                p.receiver_left = true;
            }
            forget(l->actor);
            if (room_->pending_left > 0) {
                --room_->pending_left;
                room_->settled();
            }
        } else if (std::holds_alternative<wire::LeftRoom>(m)) {
            if (leaving_) {
                close();
                room_->spawn();
            }
        } else if (auto* r = std::get_if<wire::RpcEvent>(&m)) {
            if (r->name == "End") {
                if (++ends_ == members_ && !done_) {
                    done_ = true;
                    ++shared_.done;
                }
            } else if (r->params.size() >= 2) {
                arrived(r->sender, std::get<std::int32_t>(r->params[0]),
                        std::get<std::int32_t>(r->params[1]));
            }
        } else if (auto* p = std::get_if<wire::PropertiesChanged>(&m)) {
            auto it = p->properties.find("Points");
            if (it == p->properties.end()) return;
            const auto colon = it->second.find(':');
            arrived(p->actor, std::stoi(it->second.substr(0, colon)),
                    std::stoi(it->second.substr(colon + 1)));
        } else if (auto* to = std::get_if<wire::Redirect>(&m)) {
            follow(*to);
        } else if (std::holds_alternative<wire::OpFailed>(m) ||
                   std::holds_alternative<wire::Error>(m)) {
            ++result_.failures;
        }
    }

    // A player entering after the room first filled is the newcomer the room waits for.
    bool newcomer_seen(std::int32_t) {
        if (!counted_ready_ || room_->pending_entered == 0) return false;
        --room_->pending_entered;
        return true;
    }

    void check_full() {
        if (members_ == 4 && !counted_ready_) {
            counted_ready_ = true;
            ++shared_.ready;
        }
    }

    Worker& w_;
    Shared& shared_;
    Tally& tally_;
    Result& result_; // the thread's, shared with its other clients
    std::shared_ptr<LoadRoom> room_;
    bool newcomer_;
    std::size_t node_;
    std::shared_ptr<net::Link> link_;
    std::shared_ptr<net::Link> retired_; // the link a redirect left, until it has closed
    int generation_ = 0;
    std::int32_t actor_ = 0;
    int members_ = 0;
    std::vector<std::int32_t> peers_; // the others in the room, as this client knows them
    bool counted_ready_ = false;
    bool closing_ = false;
    bool stopped_ = false;
    bool leaving_ = false;
    bool done_ = false;
    int ends_ = 0;
    std::int32_t seq_ = 0;
    std::int32_t last_echo_ = 0;
    std::int32_t arrived_at_ = 0;
    std::int32_t opened_us_ = 0;
    std::int32_t joining_us_ = 0;
    Clock::duration period_{};
    Clock::time_point next_{};
};

void LoadRoom::settled() {
    if (!stable() || !finishing || finished) return;
    finished = true;
    for (auto& m : members)
        m->finish_sending();
}

void LoadRoom::churn_one(std::mt19937& rng) {
    auto& leaver = members[std::uniform_int_distribution<std::size_t>(0, members.size() - 1)(rng)];
    pending_left = static_cast<int>(members.size()) - 1;
    pending_entered = pending_left;
    joining = true;
    leaver->leave();
    ++worker->tally.result.left;
    members.erase(std::find(members.begin(), members.end(), leaver));
}

void LoadRoom::open_others() {
    if (others_opened) return;
    others_opened = true;
    for (std::size_t i = 1; i < members.size(); ++i)
        members[i]->open();
}

void LoadRoom::spawn() {
    auto client = std::make_shared<LoadClient>(*worker, shared_from_this(), true, owner);
    worker->all.push_back(client);
    client->open();
}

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

// Every tick one player of a settled room leaves; the last seconds before the end are left
// quiet so that every newcomer has sat down when the closing round starts. The ticks keep their
// times on a busy machine: one that comes late is made up for at once.
void churn(Worker& w, Clock::time_point at, Clock::duration every) {
    w.churn.expires_at(at);
    w.churn.async_wait([&w, at, every](boost::system::error_code ec) {
        if (ec || w.rooms.empty()) return;
        auto next = at;
        const auto now = Clock::now();
        for (; next <= now; next += every) {
            if (now + std::chrono::seconds(3) >= w.shared->stop_at) return;
            std::uniform_int_distribution<std::size_t> pick(0, w.rooms.size() - 1);
            for (int tries = 0; tries < 16; ++tries) {
                auto& room = *w.rooms[pick(w.rng)];
                if (room.stable() && !room.finishing && room.members.size() == 4) {
                    room.churn_one(w.rng);
                    break;
                }
            }
        }
        churn(w, next, every);
    });
}

// Counts what each receiver should have got from each sender against what it got.
void reckon(const LoadRoom& room, const Mix& mix, Result& r) {
    for (const auto& [key, p] : room.pairs) {
        if (p.start < 0 || p.end < 0) {
            ++r.unresolved;
            continue;
        }
        const auto expected =
            mix.buffered_upto(p.start) + std::max<std::int64_t>(0, p.end - p.start);
        auto counted = p.received;
        // One buffered call right after the receiver's leave may have reached it or not.
        if (p.receiver_left && p.last == p.end + 1 && mix.buffered(p.end + 1))
            --counted;
        else if (p.last > p.end)
            ++r.unexpected;
        if (p.first_live != 0 && p.first_live <= p.start) ++r.unexpected;
        r.expected += expected;
        r.lost += std::max<std::int64_t>(0, expected - counted);
    }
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

Result run(const Options& options, int first_room, int rooms, const std::function<void()>& ready,
           const std::function<void()>& settled) {
    Shared shared;
    for (const auto& server : options.servers) {
        auto endpoint = net::parse_endpoint(server);
        if (!endpoint || endpoint->tls)
            throw std::runtime_error("--server must be ws:// addresses, not \"" + server + "\"");
        shared.endpoints.push_back(*endpoint);
    }
    if (shared.endpoints.empty()) throw std::runtime_error("--server needs an address");
    // One server is loaded as the game's first-level clients meet it; several need the level
    // that follows a room to its node.
    if (shared.endpoints.size() > 1) shared.level = wire::protocol_level;
    shared.options = options;
    shared.mix = {options.properties_every, options.buffered_every, options.buffered_limit};
    // With churn every live call goes to all, its sender too: the echo marks where a join or a
    // leave fell among the sender's messages.
    shared.live_target = options.churn > 0 ? net::Target::All : net::Target::Others;
    shared.stop_at = Clock::time_point::max();

    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned i = 0; i < std::max(1u, options.threads); ++i) {
        workers.push_back(std::make_unique<Worker>());
        auto& w = *workers.back();
        w.shared = &shared;
        w.rng.seed(static_cast<std::uint32_t>(first_room) * 31u + i);
        w.next_seed = static_cast<std::uint32_t>(first_room) * 7919u + 1000003u * (i + 1);
        w.thread = std::thread([&io = w.io] { io.run(); });
    }
    const std::int64_t total = 4LL * rooms;
    for (int r = 0; r < rooms; ++r) {
        // A room's four clients share a thread: what the server sends to the room then wakes one
        // load thread, not three, and the load tool leaves more of the machine to the server.
        auto& w = *workers[static_cast<std::size_t>(r) % workers.size()];
        auto room = std::make_shared<LoadRoom>();
        room->name = "load-" + std::to_string(getpid()) + "-" + std::to_string(first_room + r);
        room->worker = &w;
        const auto nodes = shared.endpoints.size();
        room->owner = static_cast<std::size_t>(first_room + r) % nodes;
        asio::post(w.io, [&w, room, nodes] {
            w.rooms.push_back(room);
            for (int c = 0; c < 4; ++c) {
                // With several nodes the last player asks the next node, which redirects him.
                const auto node = c == 3 ? (room->owner + 1) % nodes : room->owner;
                auto client = std::make_shared<LoadClient>(w, room, false, node);
                room->members.push_back(client);
                w.all.push_back(client);
            }
            room->members.front()->open();
            if (nodes == 1) room->open_others();
        });
        // Connects in batches so the server's listen queue is not overrun.
        if (r % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    wait_until([&] { return shared.ready.load() >= total; }, std::chrono::seconds(60));
    ready();

    const auto started = Clock::now();
    shared.started_us = now_us();
    shared.stop_at = started + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(options.seconds));
    for (auto& w : workers) {
        asio::post(w->io, [&w = *w] {
            for (auto& c : w.all)
                c->start(w.next_seed++);
        });
        if (options.churn > 0) {
            const double per_minute = options.churn / 100.0 * 4.0 * static_cast<double>(rooms) /
                                      static_cast<double>(workers.size());
            const auto every = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(60.0 / std::max(per_minute, 1e-3)));
            asio::post(w->io, [&w = *w, every] { churn(w, Clock::now() + every, every); });
        }
    }
    std::this_thread::sleep_until(shared.stop_at);
    // The closing round: each room, once no newcomer is on its way, stops sending and sends
    // "End" to all; a client is done when every player of its room, itself too, has said it.
    for (auto& w : workers)
        asio::post(w->io, [&w = *w] {
            w.churn.cancel();
            for (auto& room : w.rooms) {
                room->finishing = true;
                room->settled();
            }
        });
    wait_until([&] { return shared.done.load() >= shared.seated.load(); },
               std::chrono::seconds(60));
    const auto unfinished = shared.seated.load() - shared.done.load();
    settled();
    for (auto& w : workers)
        asio::post(w->io, [&w = *w] {
            w.pacer.stop();
            for (auto& c : w.all)
                c->close();
        });
    wait_until([&] { return shared.closed.load() >= shared.opened.load(); },
               std::chrono::seconds(10));
    for (auto& w : workers) {
        w->guard.reset();
        w->io.stop();
        w->thread.join();
    }
    Result result;
    for (auto& w : workers) {
        auto r = w->tally.take();
        for (const auto& room : w->rooms) {
            reckon(*room, shared.mix, r);
            room->members.clear(); // the clients hold their room
        }
        w->all.clear();
        result.merge(r);
    }
    result.unfinished = std::max<std::int64_t>(0, unfinished);
    result.send_seconds = options.seconds;
    return result;
}

} // namespace load
