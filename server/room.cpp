/*
 * Runs one room: who sits in it, who is master, its flags and scene, and which calls reach whom. A
 * player's request is first matched to the member and the session speaking for him, then changes
 * the room and goes out as encoded frames through the receivers' lanes. State messages reach only
 * the players present, while calls to ticket holders are also numbered and kept, so that rejoin
 * can send again what was missed. A lost connection leads from ended to a waiting place, which
 * rejoin takes back or expire gives up. Buffered calls, and the calls kept for players away, also
 * count in a byte total shared through the hub, so each addition to it needs its matching
 * subtraction.
 */
#include "server/room.hpp"

#include "server/hub.hpp"
#include "server/lane.hpp"
#include "server/session.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>

namespace server {

namespace wire = net::wire;
using net::ErrorCode;

namespace {
// Encoded once and shared: a broadcast hands the same bytes to all its receivers.
wire::SharedBytes frame_of(const wire::ServerMessage& m) {
    return std::make_shared<const wire::Bytes>(wire::encode(m));
}

using Token = std::array<unsigned char, 32>;

// Gives nothing when the random source fails, and callers must cope: join then seats the player
// without a ticket, and rejoin leaves his current one in force.
std::optional<Token> new_token() {
    Token t;
    if (RAND_bytes(t.data(), static_cast<int>(t.size())) != 1) return std::nullopt;
    return t;
}

// Two lowercase digits a byte, the high half first: 0xA7 becomes "a7", and the 32 bytes become 64
// characters.
std::string to_hex(const Token& t) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(t.size() * 2);
    for (const auto b : t) {
        s += digits[b >> 4];
        s += digits[b & 0xF];
    }
    return s;
}

// Takes exactly 64 digits in either case; anything else gives nothing, so rejoin refuses a
// malformed ticket just as it does a wrong one.
std::optional<Token> from_hex(std::string_view s) {
    if (s.size() != Token().size() * 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Token t;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const int hi = digit(s[2 * i]);
        const int lo = digit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        t[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return t;
}

// In constant time: how much of a guess is right must not show in the time the answer takes.
bool same(const Token& a, const Token& b) {
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

constexpr const char* refused_text =
    "no place is kept for this ticket: it was given up, or the ticket is wrong or used";
} // namespace

Room::Room(Hub& hub, Lane& lane, RoomMeta meta)
    : hub_(hub), lane_(lane), meta_(std::move(meta)), name_(meta_.name), options_(meta_.options) {}

Room::Member* Room::find(std::int32_t actor) {
    auto it = std::find_if(members_.begin(), members_.end(),
                           [actor](const Member& m) { return m.actor == actor; });
    return it == members_.end() ? nullptr : &*it;
}

// The actor number alone is not enough: after a rejoin the old connection still names the same
// actor, but its session id no longer matches, so its late requests find nobody.
Room::Member* Room::find(From from) {
    auto* m = find(from.actor);
    return m && m->active() && m->session_id == from.session ? m : nullptr;
}

// For a player away there is no session and the frame is dropped; what he must get later has to go
// through send_call.
void Room::send(const Member& to, wire::SharedBytes frame) {
    if (to.session) to.session->lane().deliver(to.session, std::move(frame));
}

void Room::send_error(const Member& to, ErrorCode code, std::string text) {
    send(to, frame_of(wire::Error{code, std::move(text)}));
}

void Room::broadcast(const wire::SharedBytes& frame, std::int32_t except) {
    for (const auto& m : members_)
        if (m.actor != except) send(m, frame);
}

void Room::broadcast_from_level(int level, const wire::SharedBytes& frame, std::int32_t except) {
    for (const auto& m : members_)
        if (m.actor != except && m.level >= level) send(m, frame);
}

// Without a ticket the call is neither numbered nor kept, since that player cannot come back. For
// a ticket holder numbers start at 1; while he is present only a recent tail stays in kept, and
// while he is away nothing is trimmed, so the bounds below decide whether his place survives.
void Room::send_call(Member& to, const wire::SharedBytes& frame) {
    if (!to.token) {
        send(to, frame);
        return;
    }
    to.kept.push_back({++to.calls_sent, frame});
    to.kept_bytes += frame->size();
    if (to.active()) {
        send(to, frame);
        trim_recent(to);
        return;
    }
    const auto& cfg = hub_.config;
    // fetch_add returns the value from before, so the size is added once more to get the new
    // total.
    const auto total = hub_.buffered_bytes.fetch_add(frame->size()) + frame->size();
    if (to.kept.size() > cfg.rejoin_max_calls || to.kept_bytes > cfg.rejoin_max_bytes ||
        total > cfg.max_buffered_bytes_total)
        overflowing_.push_back(to.actor);
}

void Room::broadcast_call(const wire::SharedBytes& frame, std::int32_t except) {
    for (auto& m : members_)
        if (m.actor != except) send_call(m, frame);
}

// The oldest calls go first while either bound is exceeded: with a bound of 3 calls, holding 5 to
// 8 drops 5. One call larger than the byte bound leaves nothing kept.
void Room::trim_recent(Member& m) {
    while (!m.kept.empty() && (m.kept.size() > hub_.config.rejoin_recent_calls ||
                               m.kept_bytes > hub_.config.rejoin_recent_bytes)) {
        m.kept_bytes -= m.kept.front().frame->size();
        m.kept.pop_front();
    }
}

// send_call only notes the places over their bound, because it may run inside a loop over members_
// and depart erases from that vector. This must therefore run after such loops are done.
void Room::give_up_overflowing() {
    auto actors = std::move(overflowing_);
    overflowing_.clear();
    for (const auto actor : actors)
        if (auto* m = find(actor); m && !m->active())
            depart(actor, false, "more calls waiting for him than the room keeps");
}

// 0 can stand for nobody because actor numbers start at 1. Since members_ is in join order, the
// first match is the earliest joiner present.
std::int32_t Room::first_active() const {
    for (const auto& m : members_)
        if (m.active()) return m.actor;
    return 0;
}

// Lists the players away as well; the ticket frame tells which those are. It reads master_ and
// scene_, so changes to them must come before the call.
wire::SharedBytes Room::joined_frame(std::int32_t actor) const {
    wire::JoinedRoom reply{name_, options_, actor, master_, scene_, {}};
    for (const auto& m : members_)
        reply.players.push_back({m.actor, m.nickname, m.properties});
    return frame_of(reply);
}

// The member must hold a ticket, as the token is read without a check.
wire::SharedBytes Room::ticket_frame(const Member& member, bool rejoined,
                                     std::uint64_t calls_before) const {
    wire::RoomTicket t;
    t.token = to_hex(*member.token);
    t.rejoined = rejoined;
    t.calls_before = static_cast<std::int64_t>(calls_before);
    t.grace_ms = static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(hub_.config.rejoin_grace).count());
    for (const auto& m : members_)
        if (!m.active()) t.inactive.push_back(m.actor);
    return frame_of(t);
}

// The flag keeps the room from being handed to the lane twice; sweep clears it once no place
// waits.
void Room::watch() {
    if (watched_) return;
    watched_ = true;
    lane_.watch(weak_from_this());
}

void Room::join(std::shared_ptr<Session> session, std::string nickname) {
    Member member;
    // Numbers only go up, so the number of a player who left is not given to a later one in this
    // room.
    member.actor = next_actor_++;
    member.session = std::move(session);
    member.session_id = member.session->id();
    member.level = member.session->level();
    member.nickname = std::move(nickname);
    // Only a client that reads the ticket can come back: for any other a place kept would only
    // make the others wait for nobody.
    if (hub_.config.rejoin_grace.count() > 0 && member.level >= 2) {
        member.token = new_token();
        if (!member.token)
            hub_.log.error("room \"{}\": no random bytes for a ticket; actor {} has none", name_,
                           member.actor);
    }
    // Set before joined_frame below, which tells the newcomer who is master.
    if (master_ == 0) master_ = member.actor;
    members_.push_back(std::move(member));
    auto& m = members_.back();

    std::vector<wire::SharedBytes> frames;
    if (m.token) frames.push_back(ticket_frame(m, false, 0));
    frames.push_back(joined_frame(m.actor));
    // The frames are built here, on the room's thread, while the session is called on its own
    // lane. The closure holds both the session and the room until then.
    m.session->lane().run([s = m.session, room = shared_from_this(), actor = m.actor,
                           f = std::move(frames)]() mutable {
        s->joined(std::move(room), actor, std::move(f), false);
    });
    // Handed over after the join frames, so that he knows the room before its old calls arrive.
    // For a ticket holder they are numbered like other calls, so a rejoin can repeat them.
    for (const auto& b : buffer_)
        send_call(m, b.frame);
    broadcast(frame_of(wire::PlayerEntered{{m.actor, m.nickname, {}}}), m.actor);
    hub_.log.debug("room \"{}\": actor {} joined ({} players)", name_, m.actor, members_.size());
}

void Room::rejoin(std::shared_ptr<Session> session, wire::RejoinRoom request) {
    // The lane's sweep may not have come by yet: a place whose grace is over is given up here, and
    // the search below then no longer finds it.
    expire(hub_.clock.now());
    auto refuse = [&] {
        hub_.log.info("room \"{}\": rejoin as actor {} refused", name_, request.actor);
        session->lane().run([s = session] { s->rejoin_refused(refused_text); });
    };
    auto* m = find(request.actor);
    const auto shown = from_hex(request.token);
    if (!m || !m->token || !shown || session->level() < 2) return refuse();
    // Both compared, whatever the first gives: the time tells nothing either.
    const bool is_current = same(*shown, *m->token);
    const bool is_shown = m->shown && same(*shown, *m->shown);
    if (!is_current && !is_shown) return refuse();

    const bool was_away = !m->active();
    if (was_away) {
        // Kept calls count in the hub's total only while their player is away. This takes back
        // what ended and send_call added.
        hub_.buffered_bytes -= m->kept_bytes;
    } else {
        // The old connection has not been seen to end yet (its network went away without a
        // word): the new one takes over, and the old one is told and closed.
        m->session->lane().run([old = m->session] { old->replaced(); });
    }
    m->session = std::move(session);
    m->session_id = m->session->id();
    m->level = m->session->level();
    // The ticket just used stays good beside the fresh one. Without random bytes nothing changes,
    // and the tickets he had remain in force.
    if (auto fresh = new_token()) {
        m->shown = shown;
        m->token = fresh;
    }
    if (master_ == 0) master_ = m->actor;

    // The calls he has not received: after those he counted, or, when his client does not
    // know, those sent since the room saw him go.
    std::uint64_t from = was_away ? m->calls_at_drop : m->calls_sent;
    // The client's count is capped at what was really sent, so it cannot point past the last call.
    if (request.received >= 0) from = std::min<std::uint64_t>(request.received, m->calls_sent);
    // With nothing kept this is the number of the next call, so nothing is sent again.
    const std::uint64_t first_kept = m->kept.empty() ? m->calls_sent + 1 : m->kept.front().seq;
    // With calls 7 to 10 kept and 5 received, first_kept - 1 is 6 and wins over 5: calls 7 to 10
    // are sent, and a calls_before above his own count shows the client that call 6 is lost. With
    // 8 received, only 9 and 10 are sent.
    const std::uint64_t calls_before = std::max(from, first_kept - 1);

    std::vector<wire::SharedBytes> frames{ticket_frame(*m, true, calls_before),
                                          joined_frame(m->actor)};
    m->session->lane().run([s = m->session, room = shared_from_this(), actor = m->actor,
                            f = std::move(frames)]() mutable {
        s->joined(std::move(room), actor, std::move(f), true);
    });
    // Sent directly, since send_call would number and keep them a second time.
    for (const auto& k : m->kept)
        if (k.seq > calls_before) send(*m, k.frame);
    // Nothing was trimmed while he was away; now that he is present the smaller bounds for recent
    // calls apply again.
    trim_recent(*m);
    const auto actor = m->actor;
    if (was_away) {
        broadcast_from_level(2, frame_of(wire::PlayerActive{actor}), actor);
        if (master_ == actor) broadcast(frame_of(wire::MasterSwitched{actor}), actor);
    }
    hub_.log.info("room \"{}\": actor {} rejoined, {} calls sent again", name_, actor,
                  m->calls_sent - calls_before);
}

void Room::leave(From from) {
    if (find(from)) depart(from.actor, true, "left");
}

// When a new connection has already taken the place over, the old one no longer matches and its
// end changes nothing.
void Room::ended(From from, bool lost) {
    auto* m = find(from);
    if (!m) return;
    if (!lost || !m->token) {
        depart(from.actor, false, lost ? "connection lost" : "connection closed");
        return;
    }
    // A member without a session is what counts as away. This comes before the total is checked,
    // because depart gives kept bytes back to the hub only for a player away.
    m->session.reset();
    m->session_id = 0;
    m->deadline = hub_.clock.now() + hub_.config.rejoin_grace;
    // The point rejoin resumes from when the client cannot say how many calls it received.
    m->calls_at_drop = m->calls_sent;
    // The recent calls kept while he was present start to count in the hub's total now.
    const auto total = hub_.buffered_bytes.fetch_add(m->kept_bytes) + m->kept_bytes;
    if (total > hub_.config.max_buffered_bytes_total) {
        depart(from.actor, false, "no room left for the calls to keep for him");
        return;
    }
    hub_.log.info("room \"{}\": actor {} lost his connection; his place waits {} s", name_,
                  from.actor, hub_.config.rejoin_grace.count());
    broadcast_from_level(2, frame_of(wire::PlayerInactive{from.actor}), from.actor);
    if (from.actor == master_) {
        // The role moves on at once, to the earliest joiner present; he comes back a player.
        master_ = first_active();
        if (master_ != 0) broadcast(frame_of(wire::MasterSwitched{master_}));
    }
    watch();
}

// The way out for a member who leaves, loses his place or runs over his bound. His kept bytes are
// given back before the erase, while they can still be read, and the session is copied because it
// may have to be told afterwards.
void Room::depart(std::int32_t actor, bool notify, const char* why) {
    auto it = std::find_if(members_.begin(), members_.end(),
                           [actor](const Member& m) { return m.actor == actor; });
    if (it == members_.end()) return;
    auto session = it->session;
    if (!it->active()) hub_.buffered_bytes -= it->kept_bytes;
    members_.erase(it);
    // A player's buffered calls leave with him: a later joiner must not replay a seat that is gone.
    std::erase_if(buffer_, [&](const Buffered& b) {
        if (b.sender != actor) return false;
        buffered_bytes_ -= b.frame->size();
        hub_.buffered_bytes -= b.frame->size();
        return true;
    });
    if (notify && session) session->lane().run([session] { session->left(); });
    hub_.log.debug("room \"{}\": actor {} gone: {}", name_, actor, why);
    // Players away are still members, so a room where only places wait is not empty and keeps its
    // buffer.
    if (members_.empty()) {
        master_ = 0;
        drop_buffer();
    } else {
        broadcast(frame_of(wire::PlayerLeft{actor}));
        if (actor == master_) {
            master_ = first_active(); // the earliest joiner among those present
            if (master_ != 0) broadcast(frame_of(wire::MasterSwitched{master_}));
        }
    }
    if (hub_.directory.release(*this)) hub_.log.info("room \"{}\" closed: empty", name_);
}

// The actors are collected first, because depart erases from members_ and would upset a loop over
// it. A deadline equal to now is already over.
bool Room::expire(Clock::time_point now) {
    std::vector<std::int32_t> due;
    for (const auto& m : members_)
        if (!m.active() && m.deadline <= now) due.push_back(m.actor);
    for (const auto actor : due)
        depart(actor, false, "his place was kept long enough");
    return std::any_of(members_.begin(), members_.end(),
                       [](const Member& m) { return !m.active(); });
}

// Clearing the flag along with the false result lets the next lost connection put the room on the
// lane's list again.
bool Room::sweep(Clock::time_point now) {
    watched_ = expire(now);
    return watched_;
}

void Room::set_nickname(From from, std::string nickname) {
    auto* m = find(from);
    if (!m) return;
    m->nickname = nickname;
    broadcast(frame_of(wire::NicknameChanged{from.actor, std::move(nickname)}));
}

void Room::set_properties(From from, wire::SetProperties message) {
    auto* sender = find(from);
    if (!sender) return;
    if (message.actor != from.actor && from.actor != master_) {
        send_error(*sender, ErrorCode::NotAllowed,
                   "only the master may change another player's properties");
        return;
    }
    // Found by number alone, so the master can also change the properties of a player who is away;
    // that player sees them in the joined frame of his rejoin.
    auto* target = find(message.actor);
    if (!target) {
        send_error(*sender, ErrorCode::InvalidValue, "no such player in the room");
        return;
    }
    // Only keys the player does not have yet count: with 3 properties, a message of one known and
    // two new keys is checked as 5. A refused message changes nothing.
    std::size_t added = 0;
    for (const auto& [k, v] : message.properties)
        added += target->properties.count(k) ? 0 : 1;
    if (target->properties.size() + added > net::limits::max_properties) {
        send_error(*sender, ErrorCode::InvalidValue, "too many properties");
        return;
    }
    // Merged key by key; properties the message does not name stay as they are.
    for (const auto& [k, v] : message.properties)
        target->properties[k] = v;
    broadcast(frame_of(wire::PropertiesChanged{message.actor, std::move(message.properties)}));
}

// A player who is not master passes as long as he turns nothing on. Repeating a flag that is
// already on is fine, but a message that opens a closed room is refused whole, even if it also
// hides the room.
void Room::set_flags(From from, wire::SetRoomFlags flags) {
    auto* sender = find(from);
    if (!sender) return;
    // Anyone may close or hide the room (every peer closes it when its start countdown ends);
    // opening it again is the master's.
    if (from.actor != master_ &&
        ((flags.open && !options_.open) || (flags.visible && !options_.visible))) {
        send_error(*sender, ErrorCode::NotAllowed, "only the master may open the room");
        return;
    }
    options_.open = flags.open;
    options_.visible = flags.visible;
    hub_.directory.set_flags(*this, flags.open, flags.visible);
    broadcast(frame_of(wire::RoomFlagsChanged{flags.open, flags.visible}));
}

void Room::load_scene(From from, std::int32_t index) {
    auto* sender = find(from);
    if (!sender) return;
    if (from.actor != master_) {
        send_error(*sender, ErrorCode::NotAllowed, "only the master loads the room's scene");
        return;
    }
    // Remembered for those who join or rejoin later, who get it in the joined frame.
    scene_ = index;
    broadcast(frame_of(wire::SceneLoad{index}), from.actor);
}

void Room::rpc(From from, wire::Rpc call) {
    auto* sender = find(from);
    if (!sender) return;
    const auto actor = from.actor;
    // A call to one player goes to him alone or, when he is not in the room, to nobody.
    Member* receiver = nullptr;
    if (call.target == net::Target::Player) {
        // He may be away, and the call is then kept for him. The pointer stays valid until
        // send_call below because nothing in between adds or erases members.
        receiver = find(call.to);
        if (!receiver) {
            send(*sender,
                 frame_of(wire::OpFailed{wire::Kind::Rpc, ErrorCode::InvalidValue,
                                         "call \"" + call.name + "\" to player " +
                                             std::to_string(call.to) +
                                             ": no such player in the room; nobody got it"}));
            return;
        }
    }
    auto frame =
        frame_of(wire::RpcEvent{actor, call.view, std::move(call.name), std::move(call.params)});
    switch (call.target) {
    case net::Target::All:
        broadcast_call(frame);
        break;
    case net::Target::Others:
        broadcast_call(frame, actor);
        break;
    case net::Target::OthersBuffered: {
        const auto size = frame->size();
        bool kept = buffer_.size() < hub_.config.max_buffered_calls &&
                    buffered_bytes_ + size <= hub_.config.max_buffered_bytes;
        // A bound for all rooms together too: players alone in rooms of their own could
        // otherwise each fill a room's bound, together more than the machine has.
        if (kept &&
            hub_.buffered_bytes.fetch_add(size) + size > hub_.config.max_buffered_bytes_total) {
            // Rooms on other threads add to the same total. Adding first and taking back on
            // failure keeps two of them from both passing on the same old value.
            hub_.buffered_bytes -= size;
            kept = false;
        }
        if (kept) {
            buffered_bytes_ += size;
            // Replayed in this order to later joiners, until the sender departs or the room
            // empties.
            buffer_.push_back({actor, frame});
        } else {
            send_error(
                *sender, ErrorCode::BufferFull,
                "the room keeps no more buffered calls; this one reached only the present players");
        }
        broadcast_call(frame, actor);
        break;
    }
    case net::Target::MasterClient:
        // The master of this moment: a call that comes after the master left goes to his
        // successor, who has had the switch before it.
        if (auto* master = find(master_)) send_call(*master, frame);
        break;
    case net::Target::Player:
        // Kept for him like every call to him while his place waits (and counted against the
        // bound of what waits for him).
        send_call(*receiver, frame);
        break;
    }
    // Last, when no loop over members_ is running and neither sender nor receiver is used any
    // more: giving up a place erases members.
    give_up_overflowing();
}

void Room::ping(From from, std::int32_t token) {
    if (auto* m = find(from)) send(*m, frame_of(wire::Pong{token}));
}

// The hub's total is lowered by the room's own count, so that count may be zeroed only afterwards.
void Room::drop_buffer() {
    hub_.buffered_bytes -= buffered_bytes_;
    buffer_.clear();
    buffered_bytes_ = 0;
}

// Gives the hub back what this room still counts there: the calls kept for players away and the
// buffer. Calls kept for players present were not in the total. Nobody is told.
void Room::drop_all() {
    for (const auto& m : members_)
        if (!m.active()) hub_.buffered_bytes -= m.kept_bytes;
    members_.clear();
    drop_buffer();
}

} // namespace server
