/*
 * Keeps a room's members and relays their calls to one another as encoded frames. A request names
 * its sender by actor number, is checked against membership and, where needed, the master role,
 * then changes the room's state and is broadcast. Calls sent as buffered are also kept and
 * replayed to later joiners, within limits per room and for the whole node. Each departure gives
 * its seat back to the directory, which removes the room with the last one.
 */
#include "server/room.hpp"

#include "server/hub.hpp"
#include "server/lane.hpp"
#include "server/session.hpp"

#include <algorithm>

namespace server {

namespace wire = net::wire;
using net::ErrorCode;

namespace {
// Encodes once; the recipients then share the same immutable bytes, so a broadcast copies a
// pointer per member and not the message.
wire::SharedBytes frame_of(const wire::ServerMessage& m) {
    return std::make_shared<const wire::Bytes>(wire::encode(m));
}
} // namespace

Room::Room(Hub& hub, Lane& lane, RoomMeta meta)
    : hub_(hub), lane_(lane), meta_(std::move(meta)), name_(meta_.name), options_(meta_.options) {}

// Points into members_, so the result is valid only until the next join or leave. Null means the
// actor is gone, and the callers drop such late requests without an answer.
Room::Member* Room::find(std::int32_t actor) {
    auto it = std::find_if(members_.begin(), members_.end(),
                           [actor](const Member& m) { return m.actor == actor; });
    return it == members_.end() ? nullptr : &*it;
}

void Room::send(const Member& to, wire::SharedBytes frame) {
    to.session->lane().deliver(to.session, std::move(frame));
}

void Room::send_error(const Member& to, ErrorCode code, std::string text) {
    send(to, frame_of(wire::Error{code, std::move(text)}));
}

// The default of 0 for except leaves nobody out, because actor numbers start at 1.
void Room::broadcast(const wire::SharedBytes& frame, std::int32_t except) {
    for (const auto& m : members_)
        if (m.actor != except) send(m, frame);
}

void Room::join(std::shared_ptr<Session> session, std::string nickname) {
    // Numbers count up and are not given out again in this room, so a late message from a departed
    // actor cannot be taken for a newcomer's.
    Member member{next_actor_++, std::move(session), std::move(nickname), {}};
    if (members_.empty()) master_ = member.actor;
    members_.push_back(member);

    wire::JoinedRoom reply{name_, options_, member.actor, master_, scene_, {}};
    for (const auto& m : members_)
        reply.players.push_back({m.actor, m.nickname, m.properties});
    // Handed over before the buffered calls below, and the lane keeps that order: the client
    // learns of the room first, then replays its past calls, then sees live ones.
    member.session->lane().run(
        [s = member.session, room = shared_from_this(), actor = member.actor,
         f = frame_of(reply)]() mutable { s->joined(std::move(room), actor, std::move(f)); });
    for (const auto& b : buffer_)
        send(member, b.frame);
    broadcast(frame_of(wire::PlayerEntered{{member.actor, member.nickname, {}}}), member.actor);
    hub_.log.debug("room \"{}\": actor {} joined ({} players)", name_, member.actor,
                   members_.size());
}

void Room::leave(std::int32_t actor, bool notify) {
    auto it = std::find_if(members_.begin(), members_.end(),
                           [actor](const Member& m) { return m.actor == actor; });
    if (it == members_.end()) return;
    // Copied out first, because erase destroys the member while the session is still needed for
    // the notice.
    auto session = it->session;
    members_.erase(it);
    // A player's buffered calls leave with him: a later joiner must not replay a seat that is gone.
    std::erase_if(buffer_, [&](const Buffered& b) {
        if (b.sender != actor) return false;
        buffered_bytes_ -= b.frame->size();
        hub_.buffered_bytes -= b.frame->size();
        return true;
    });
    if (notify) session->lane().run([session] { session->left(); });
    if (members_.empty()) {
        master_ = 0;
        drop_buffer();
    } else {
        // The departure is announced before the new master. With actors 1, 2 and 3 and master 1,
        // the others hear that 1 left and then that 2 is master.
        broadcast(frame_of(wire::PlayerLeft{actor}));
        if (actor == master_) {
            master_ = members_.front().actor; // the earliest joiner among those left
            broadcast(frame_of(wire::MasterSwitched{master_}));
        }
    }
    // The task that called leave() holds its own pointer to the room, so name_ can still be read
    // after the directory has let go of it.
    if (hub_.directory.release(*this)) hub_.log.info("room \"{}\" closed: empty", name_);
}

void Room::set_nickname(std::int32_t actor, std::string nickname) {
    auto* m = find(actor);
    if (!m) return;
    m->nickname = nickname;
    broadcast(frame_of(wire::NicknameChanged{actor, std::move(nickname)}));
}

void Room::set_properties(std::int32_t actor, wire::SetProperties message) {
    auto* sender = find(actor);
    if (!sender) return;
    if (message.actor != actor && actor != master_) {
        send_error(*sender, ErrorCode::NotAllowed,
                   "only the master may change another player's properties");
        return;
    }
    auto* target = find(message.actor);
    if (!target) {
        send_error(*sender, ErrorCode::InvalidValue, "no such player in the room");
        return;
    }
    // New keys are counted before anything is written, so a message is applied whole or not at
    // all. With 3 properties stored, a message with 1 known and 2 new keys is measured as 5.
    std::size_t added = 0;
    for (const auto& [k, v] : message.properties)
        added += target->properties.count(k) ? 0 : 1;
    if (target->properties.size() + added > net::limits::max_properties) {
        send_error(*sender, ErrorCode::InvalidValue, "too many properties");
        return;
    }
    for (const auto& [k, v] : message.properties)
        target->properties[k] = v;
    broadcast(frame_of(wire::PropertiesChanged{message.actor, std::move(message.properties)}));
}

void Room::set_flags(std::int32_t actor, wire::SetRoomFlags flags) {
    auto* sender = find(actor);
    if (!sender) return;
    // Anyone may close or hide the room (every peer closes it when its start countdown ends);
    // opening it again is the master's.
    if (actor != master_ &&
        ((flags.open && !options_.open) || (flags.visible && !options_.visible))) {
        send_error(*sender, ErrorCode::NotAllowed, "only the master may open the room");
        return;
    }
    // These copies answer later joiners and the check above; the directory is told separately, as
    // matchmaking reads its own under its lock.
    options_.open = flags.open;
    options_.visible = flags.visible;
    hub_.directory.set_flags(*this, flags.open, flags.visible);
    broadcast(frame_of(wire::RoomFlagsChanged{flags.open, flags.visible}));
}

void Room::load_scene(std::int32_t actor, std::int32_t index) {
    auto* sender = find(actor);
    if (!sender) return;
    if (actor != master_) {
        send_error(*sender, ErrorCode::NotAllowed, "only the master loads the room's scene");
        return;
    }
    scene_ = index;
    // The master is left out, having asked for the scene itself. Later joiners find the index in
    // their JoinedRoom reply.
    broadcast(frame_of(wire::SceneLoad{index}), actor);
}

void Room::rpc(std::int32_t actor, wire::Rpc call) {
    auto* sender = find(actor);
    if (!sender) return;
    auto frame =
        frame_of(wire::RpcEvent{actor, call.view, std::move(call.name), std::move(call.params)});
    switch (call.target) {
    case net::Target::All:
        broadcast(frame);
        break;
    case net::Target::Others:
        broadcast(frame, actor);
        break;
    case net::Target::OthersBuffered: {
        const auto size = frame->size();
        bool kept = buffer_.size() < hub_.config.max_buffered_calls &&
                    buffered_bytes_ + size <= hub_.config.max_buffered_bytes;
        // A bound for all rooms together too: players alone in rooms of their own could
        // otherwise each fill a room's bound, together more than the machine has.
        if (kept &&
            hub_.buffered_bytes.fetch_add(size) + size > hub_.config.max_buffered_bytes_total) {
            hub_.buffered_bytes -= size;
            kept = false;
        }
        if (kept) {
            buffered_bytes_ += size;
            buffer_.push_back({actor, frame});
        } else {
            send_error(
                *sender, ErrorCode::BufferFull,
                "the room keeps no more buffered calls; this one reached only the present players");
        }
        broadcast(frame, actor);
        break;
    }
    case net::Target::MasterClient:
        // The master of this moment: a call that comes after the master left goes to his
        // successor, who has had the switch before it.
        if (auto* master = find(master_)) send(*master, frame);
        break;
    }
}

void Room::ping(std::int32_t actor, std::int32_t token) {
    if (auto* m = find(actor)) send(*m, frame_of(wire::Pong{token}));
}

void Room::drop_buffer() {
    // The node's total must shrink by this room's share before that share is set to zero, or the
    // bytes would stay counted for good.
    hub_.buffered_bytes -= buffered_bytes_;
    buffer_.clear();
    buffered_bytes_ = 0;
}

void Room::drop_all() {
    members_.clear();
    drop_buffer();
}

} // namespace server
