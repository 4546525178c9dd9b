#include "server/redis_directory.hpp"

#include "server/hub.hpp"
#include "server/lane.hpp"
#include "server/redis_link.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace server {

namespace wire = net::wire;
using net::ErrorCode;

namespace {

// Keeps the key's claim alive, or takes the key again when it is gone (Redis restarted, or was
// away longer than the expiry), and lists the room among the joinable ones or not. 0: another
// node holds the name now.
constexpr const char* refresh_script = R"(
local v = redis.call('GET', KEYS[1])
local r = 1
if not v then
  redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
  r = 2
elseif v ~= ARGV[1] then
  return 0
else
  redis.call('PEXPIRE', KEYS[1], ARGV[2])
end
if ARGV[3] == '1' then
  redis.call('ZADD', KEYS[2], ARGV[4], ARGV[5])
else
  redis.call('ZREM', KEYS[2], ARGV[5])
end
return r
)";

// Drops the room, only while the key holds this claim.
constexpr const char* release_script = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then
  redis.call('DEL', KEYS[1])
  redis.call('ZREM', KEYS[2], ARGV[2])
end
return 1
)";

// The claim of the oldest joinable room of another node; entries whose room is gone are dropped.
constexpr const char* pick_script = R"(
local names = redis.call('ZRANGE', KEYS[1], 0, 63)
local mine = ARGV[2] .. '\n'
for _, n in ipairs(names) do
  local v = redis.call('GET', ARGV[1] .. n)
  if not v then
    redis.call('ZREM', KEYS[1], n)
  elseif string.sub(v, 1, string.len(mine)) ~= mine then
    return v
  end
end
return false
)";

// The node's own key: kept while it holds this node's claim, taken again when it is gone. 0:
// another process took the node's id.
constexpr const char* node_script = R"(
local v = redis.call('GET', KEYS[1])
if not v then
  redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
  return 2
elseif v ~= ARGV[1] then
  return 0
end
redis.call('PEXPIRE', KEYS[1], ARGV[2])
return 1
)";

// Drops a key only while it holds the claim.
constexpr const char* drop_script = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
return 1
)";

constexpr const char* down_text = "the room directory cannot be reached: try again in a moment";

std::string room_prefix(const std::string& version) {
    return "mirvalo:room:" + std::to_string(version.size()) + ":" + version + ":";
}
std::string room_key(const std::string& version, const std::string& name) {
    return room_prefix(version) + name;
}
std::string open_key(const std::string& version) {
    return "mirvalo:open:" + version;
}

// A claim's parts: node id, advertised address, creation id.
std::string node_of(const std::string& claim) {
    return claim.substr(0, claim.find('\n'));
}
std::string address_of(const std::string& claim) {
    const auto a = claim.find('\n');
    if (a == std::string::npos) return {};
    const auto b = claim.find('\n', a + 1);
    return claim.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

Answer answer(Directory::Result r) {
    if (!r.room) return Answer::failed(r.error);
    return Answer::found(std::move(r.room), r.created);
}

class RedisMatchmaking final : public Matchmaking {
public:
    RedisMatchmaking(Hub& hub, RedisAddress address)
        : hub_(hub), link_(std::move(address), hub.config.directory_timeout),
          ttl_(hub.config.directory_ttl) {
        std::random_device seed;
        random_.seed((std::uint64_t{seed()} << 32) ^ seed());
        node_key_ = "mirvalo:node:" + hub_.config.node_id;
        node_claim_ = new_claim();
        register_node();
        hub_.directory.set_watch([this](const RoomMeta& m, bool joinable, bool removed) {
            queue(
                [this, claim = m.claim, joinable, removed] { changed(claim, joinable, removed); });
        });
        thread_ = std::thread([this] { run(); });
    }

    ~RedisMatchmaking() override {
        stop();
        hub_.directory.set_watch({});
    }

    void ask(Lane& lane, Ask a, std::function<void(Answer)> done) override {
        auto& dir = hub_.directory;
        // The rooms of this node first: they need no round trip, and their owner is here.
        switch (a.op) {
        case wire::Kind::JoinRandom:
            if (auto r = dir.join_random(a.version); r.room) return done(answer(std::move(r)));
            break;
        case wire::Kind::JoinRoom:
        case wire::Kind::JoinOrCreate:
            if (auto r = dir.join(a.version, a.name); r.error != ErrorCode::RoomNotFound)
                return done(answer(std::move(r)));
            break;
        case wire::Kind::RejoinRoom:
            if (auto room = dir.find(a.version, a.name))
                return done(Answer::found(std::move(room)));
            break;
        case wire::Kind::CreateRoom:
            if (!a.name.empty() && dir.find(a.version, a.name))
                return done(Answer::failed(ErrorCode::NameTaken));
            break;
        default:
            return done(Answer::failed(ErrorCode::InvalidOperation));
        }
        if (!queue([this, &lane, a = std::move(a), done]() mutable {
                shared(lane, std::move(a), std::move(done));
            }))
            done(Answer::failed(ErrorCode::ShuttingDown));
    }

    void stop() override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        ready_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    struct Entry {
        std::string version;
        std::string name;
        bool joinable = false;
        std::int64_t score = 0; // creation time: the oldest room is offered first
        bool made = false;      // the room exists in this node's directory
        std::vector<std::function<void()>> waiting; // requests for it until then
    };
    using Done = std::function<void(Answer)>;

    bool queue(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return false;
            jobs_.push_back(std::move(job));
        }
        ready_.notify_all();
        return true;
    }

    void run() {
        const auto period = std::max(ttl_ / 3, std::chrono::milliseconds(10));
        auto next_refresh = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait_until(lock, next_refresh, [this] { return stopping_ || !jobs_.empty(); });
            auto jobs = std::move(jobs_);
            jobs_.clear();
            const bool stopping = stopping_;
            lock.unlock();
            for (auto& job : jobs)
                job();
            const auto now = std::chrono::steady_clock::now();
            if (stopping) {
                release_all();
                return;
            }
            if (now >= next_refresh || link_.take_reconnected()) {
                refresh_all();
                next_refresh = now + period;
            }
            lock.lock();
        }
    }

    // The link failed or came back: said once in the log.
    void note_link() {
        if (!link_.connected() && !down_) {
            down_ = true;
            hub_.log.error("room directory unreachable: {}", link_.last_error());
        } else if (link_.connected() && down_) {
            down_ = false;
            hub_.log.info("room directory reachable again");
        }
    }

    std::optional<RedisReply> call(const RedisLink::Command& command) {
        auto r = link_.run(command);
        note_link();
        if (r && r->error()) {
            hub_.log.error("room directory refused {}: {}", command.front(), r->text);
            return std::nullopt;
        }
        return r;
    }

    static void reply(Lane& lane, const Done& done, Answer a) {
        lane.post([done, a = std::move(a)]() mutable { done(std::move(a)); });
    }

    std::string new_claim() {
        return fmt::format("{}\n{}\n{:016x}", hub_.config.node_id, hub_.config.advertise,
                           random_());
    }
    bool mine(const std::string& claim) const { return node_of(claim) == hub_.config.node_id; }

    RedisLink::Command refresh_command(const std::string& claim, const Entry& e) const {
        return {"EVAL",
                refresh_script,
                "2",
                room_key(e.version, e.name),
                open_key(e.version),
                claim,
                std::to_string(ttl_.count()),
                e.joinable ? "1" : "0",
                std::to_string(e.score),
                e.name};
    }
    RedisLink::Command release_command(const std::string& claim, const Entry& e) const {
        return {"EVAL", release_script, "2", room_key(e.version, e.name), open_key(e.version),
                claim,  e.name};
    }

    // On the directory thread: what this node's own directory could not answer.
    void shared(Lane& lane, Ask a, Done done) {
        switch (a.op) {
        case wire::Kind::JoinRandom: {
            auto r = call({"EVAL", pick_script, "1", open_key(a.version), room_prefix(a.version),
                           hub_.config.node_id});
            if (!r) return reply(lane, done, Answer::failed(ErrorCode::DirectoryDown, down_text));
            if (r->nil()) return reply(lane, done, Answer::failed(ErrorCode::NoRoomFound));
            return reply(lane, done, redirect(r->text));
        }
        case wire::Kind::JoinRoom:
        case wire::Kind::RejoinRoom: {
            const auto owner = look_up(a);
            if (!owner)
                return reply(lane, done, Answer::failed(ErrorCode::DirectoryDown, down_text));
            if (!owner->empty() && mine(*owner))
                return wait_or_again(*owner, lane, std::move(a), std::move(done));
            if (owner->empty()) {
                if (a.op == wire::Kind::JoinRoom)
                    return reply(lane, done, Answer::failed(ErrorCode::RoomNotFound));
                return reply(lane, done,
                             Answer::failed(ErrorCode::RejoinRefused, "no such room (any more)"));
            }
            return reply(lane, done, redirect(*owner));
        }
        case wire::Kind::CreateRoom:
            return claim(lane, std::move(a), std::move(done));
        case wire::Kind::JoinOrCreate: {
            const auto owner = look_up(a);
            if (!owner)
                return reply(lane, done, Answer::failed(ErrorCode::DirectoryDown, down_text));
            if (owner->empty()) return claim(lane, std::move(a), std::move(done));
            if (mine(*owner)) return wait_or_again(*owner, lane, std::move(a), std::move(done));
            return reply(lane, done, redirect(*owner));
        }
        default:
            return reply(lane, done, Answer::failed(ErrorCode::InvalidOperation));
        }
    }

    // The claim is this node's, yet the asker's thread did not find the room: it may be on its
    // way, made on another thread now. The asker's thread asks its directory again once the room
    // is made (or could not be).
    void wait_or_again(const std::string& claim, Lane& lane, Ask a, Done done) {
        auto it = registry_.find(claim);
        if (it != registry_.end() && !it->second.made) {
            it->second.waiting.push_back(
                [this, &lane, a = std::move(a), done = std::move(done)]() mutable {
                    here_again(lane, std::move(a), std::move(done));
                });
            return;
        }
        here_again(lane, std::move(a), std::move(done));
    }

    void here_again(Lane& lane, Ask a, Done done) {
        lane.post([this, a = std::move(a), done = std::move(done)] {
            auto& dir = hub_.directory;
            if (a.op != wire::Kind::RejoinRoom) return done(answer(dir.join(a.version, a.name)));
            if (auto room = dir.find(a.version, a.name)) return done(Answer::found(room));
            done(Answer::failed(ErrorCode::RejoinRefused, "no such room (any more)"));
        });
    }

    Answer redirect(const std::string& claim) const { return Answer::elsewhere(address_of(claim)); }

    // The claim on the room's name; empty when there is none; nothing when Redis did not answer.
    std::optional<std::string> look_up(const Ask& a) {
        auto r = call({"GET", room_key(a.version, a.name)});
        if (!r) return std::nullopt;
        return r->nil() ? std::string() : r->text;
    }

    // Takes the name in Redis, then makes the room on the asker's thread.
    void claim(Lane& lane, Ask a, Done done) {
        const bool unnamed = a.name.empty();
        // An unnamed room's name comes from a counter all nodes share; the loop only guards
        // against names users gave themselves, and a counter that restarted with Redis.
        for (int attempt = 0; attempt < 16; ++attempt) {
            if (unnamed) {
                auto n = call({"INCR", "mirvalo:seq"});
                if (!n)
                    return reply(lane, done, Answer::failed(ErrorCode::DirectoryDown, down_text));
                a.name = "room-" + std::to_string(n->integer);
            }
            auto value = new_claim();
            auto r = call({"SET", room_key(a.version, a.name), value, "NX", "PX",
                           std::to_string(ttl_.count())});
            if (!r) return reply(lane, done, Answer::failed(ErrorCode::DirectoryDown, down_text));
            if (r->nil()) {
                if (unnamed) continue;
                if (a.op == wire::Kind::CreateRoom)
                    return reply(lane, done, Answer::failed(ErrorCode::NameTaken));
                // Another node made it first: the join goes there.
                const auto owner = look_up(a);
                if (!owner)
                    return reply(lane, done, Answer::failed(ErrorCode::DirectoryDown, down_text));
                if (owner->empty())
                    return reply(lane, done, Answer::failed(ErrorCode::RoomNotFound));
                if (mine(*owner)) return wait_or_again(*owner, lane, std::move(a), std::move(done));
                return reply(lane, done, redirect(*owner));
            }
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            auto& entry = registry_[value];
            entry.version = a.version;
            entry.name = a.name;
            entry.score = now.count();
            lane.post([this, a = std::move(a), value = std::move(value), done]() mutable {
                auto result = hub_.directory.create(hub_, a.version, a.name, a.options, value);
                if (!result.room) queue([this, value] { changed(value, false, true); });
                done(answer(std::move(result)));
            });
            return;
        }
        reply(lane, done, Answer::failed(ErrorCode::NameTaken, "no free room name found"));
    }

    // A room of this node became joinable or not, or went.
    void changed(const std::string& claim, bool joinable, bool removed) {
        auto it = registry_.find(claim);
        if (it == registry_.end()) return;
        it->second.made = true;
        auto waiting = std::move(it->second.waiting);
        it->second.waiting.clear();
        for (auto& w : waiting)
            w();
        if (removed) {
            // Unanswered, the key expires by itself: nobody refreshes it any more.
            call(release_command(claim, it->second));
            registry_.erase(it);
            return;
        }
        it->second.joinable = joinable;
        // Unanswered, the next refresh after the link is back writes it.
        call(refresh_command(claim, it->second));
    }

    // Before the node serves: its id must not be a live node's. One that has just died (this
    // node's last run, restarted) is waited for until its key expires.
    void register_node() {
        const auto deadline = std::chrono::steady_clock::now() + 2 * ttl_;
        bool waited = false;
        for (;;) {
            auto r = link_.run(
                {"SET", node_key_, node_claim_, "NX", "PX", std::to_string(ttl_.count())});
            note_link();
            if (!r) {
                hub_.log.warn("starting without the room directory: it connects again by itself");
                return;
            }
            if (!r->nil()) return;
            if (!waited)
                hub_.log.warn("node id \"{}\" is held in the room directory: waiting up to {} ms "
                              "for it to expire",
                              hub_.config.node_id, (2 * ttl_).count());
            waited = true;
            if (std::chrono::steady_clock::now() > deadline)
                throw std::invalid_argument(
                    "node id \"" + hub_.config.node_id +
                    "\" is in use by another node of the room directory: give each its own");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    void refresh_all() {
        std::vector<RedisLink::Command> commands;
        std::vector<std::string> claims;
        commands.push_back(
            {"EVAL", node_script, "1", node_key_, node_claim_, std::to_string(ttl_.count())});
        for (const auto& [claim, entry] : registry_) {
            commands.push_back(refresh_command(claim, entry));
            claims.push_back(claim);
        }
        auto replies = link_.run(commands);
        note_link();
        if (!replies) return;
        if (replies->front().integer == 0 && !replies->front().error())
            hub_.log.error("another process took this node's id \"{}\" in the room directory",
                           hub_.config.node_id);
        for (std::size_t i = 1; i < replies->size(); ++i) {
            const auto& r = (*replies)[i];
            if (r.error()) {
                hub_.log.error("room directory refused a refresh: {}", r.text);
                continue;
            }
            if (r.integer != 0) continue;
            // The key expired while Redis was out of reach and another node took the name: the
            // room plays on here, but joins by its name go to the other.
            auto it = registry_.find(claims[i - 1]);
            hub_.log.warn("room \"{}\" lost its name in the directory to another node",
                          it->second.name);
            registry_.erase(it);
        }
    }

    // A clean stop: this node's rooms leave the directory now, not after the expiry.
    void release_all() {
        std::vector<RedisLink::Command> commands{
            {"EVAL", drop_script, "1", node_key_, node_claim_}};
        for (const auto& [claim, entry] : registry_)
            commands.push_back(release_command(claim, entry));
        link_.run(commands);
        registry_.clear();
    }

    Hub& hub_;
    RedisLink link_; // the directory thread's alone, like everything below but the queue
    std::chrono::milliseconds ttl_;
    std::mt19937_64 random_;
    std::map<std::string, Entry> registry_; // this node's claims
    std::string node_key_;
    std::string node_claim_;
    bool down_ = false;

    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_; // last: it starts once everything above is ready
};

} // namespace

std::unique_ptr<Matchmaking> make_redis_matchmaking(Hub& hub) {
    auto address = parse_redis_url(hub.config.directory);
    if (!address)
        throw std::invalid_argument("the directory address must be redis://HOST:PORT, not \"" +
                                    hub.config.directory + "\"");
    return std::make_unique<RedisMatchmaking>(hub, std::move(*address));
}

} // namespace server
