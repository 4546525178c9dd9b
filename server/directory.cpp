/*
 * Keeps two views of this node's rooms in step: rooms_, by version and name, and joinable_, which
 * holds per version the rooms a random join may pick. Methods that change seats or flags do so
 * under mutex_ and then call update_joinable_locked, which sorts the room in or out and tells the
 * watch. Joining or creating takes a seat and release gives one back; at zero the room leaves both
 * maps. set_lanes has to come before the first creation.
 */
#include "server/directory.hpp"

#include "server/room.hpp"

#include <stdexcept>

namespace server {

using net::ErrorCode;

void Directory::update_joinable_locked(Room& room) {
    auto& m = room.meta();
    auto& set = joinable_[m.version];
    const bool joinable =
        m.listed && m.options.open && m.options.visible && m.seats < m.options.max_players;
    if (joinable)
        set.emplace(m.id, room.shared_from_this());
    else
        set.erase(m.id);
    // The lookup above makes an empty set for a version it has not seen, so empty ones are dropped
    // here. `set` dangles after this.
    if (set.empty()) joinable_.erase(m.version);
    // shared_joinable starts at -1, equal to neither 0 nor 1, so the first update of a claimed
    // room is reported even when it is not joinable. A removal is reported whatever was told last.
    if (watch_ && !m.claim.empty() && (!m.listed || m.shared_joinable != int{joinable})) {
        m.shared_joinable = joinable;
        watch_(m, joinable, !m.listed);
    }
}

void Directory::set_watch(DirectoryWatch watch) {
    std::lock_guard lock(mutex_);
    watch_ = std::move(watch);
}

Directory::Result Directory::join_random(const std::string& version) {
    std::lock_guard lock(mutex_);
    auto it = joinable_.find(version);
    if (it == joinable_.end() || it->second.empty()) return {nullptr, ErrorCode::NoRoomFound};
    // A copy of the pointer: the update below may erase this entry, and with it the version's
    // whole set, leaving `it` dangling.
    auto room = it->second.begin()->second;
    // Raised before the update: with max_players 4 and 3 seats in use this makes 4, and the room
    // leaves joinable_.
    ++room->meta().seats;
    update_joinable_locked(*room);
    return {room};
}

void Directory::set_lanes(std::vector<Lane*> lanes) {
    std::lock_guard lock(mutex_);
    lanes_ = std::move(lanes);
    next_lane_ = 0;
}

Directory::Result Directory::create_locked(Hub& hub, const std::string& version, std::string name,
                                           const net::RoomOptions& options, std::string claim) {
    const auto id = next_id_++;
    if (name.empty()) {
        // Unnamed rooms get a name no other room of this node has; the loop only guards
        // against a user who typed such a name himself.
        std::uint64_t n = id;
        // With id 7 and "room-7" taken, the name becomes "room-8" while the id stays 7.
        do {
            name = "room-" + std::to_string(n++);
        } while (rooms_.count({version, name}));
    } else if (rooms_.count({version, name})) {
        return {nullptr, ErrorCode::NameTaken};
    }
    if (lanes_.empty()) throw std::logic_error("rooms made before the server started");
    // Three lanes are dealt 0, 1, 2, 0 and so on. The check above also keeps the modulo from
    // dividing by zero.
    Lane& lane = *lanes_[next_lane_++ % lanes_.size()];
    // The 1 is the creator's own seat. The name is copied here because the key below still needs
    // it.
    RoomMeta meta{id, version, name, options, 1, true, std::move(claim)};
    auto room = std::make_shared<Room>(hub, lane, std::move(meta));
    rooms_.emplace(Key{version, std::move(name)}, room);
    update_joinable_locked(*room);
    return {room, ErrorCode::None, true};
}

Directory::Result Directory::create(Hub& hub, const std::string& version, std::string name,
                                    const net::RoomOptions& options, std::string claim) {
    std::lock_guard lock(mutex_);
    return create_locked(hub, version, std::move(name), options, std::move(claim));
}

Directory::Result Directory::join(const std::string& version, const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find({version, name});
    if (it == rooms_.end()) return {nullptr, ErrorCode::RoomNotFound};
    auto& m = it->second->meta();
    if (!m.options.open) return {nullptr, ErrorCode::RoomClosed};
    if (m.seats >= m.options.max_players) return {nullptr, ErrorCode::RoomFull};
    ++m.seats;
    update_joinable_locked(*it->second);
    return {it->second};
}

Directory::Result Directory::join_or_create(Hub& hub, const std::string& version,
                                            const std::string& name,
                                            const net::RoomOptions& options) {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find({version, name});
    // Not create(): mutex_ is held already and is not recursive.
    if (it == rooms_.end()) return create_locked(hub, version, name, options);
    auto& m = it->second->meta();
    if (!m.options.open) return {nullptr, ErrorCode::RoomClosed};
    if (m.seats >= m.options.max_players) return {nullptr, ErrorCode::RoomFull};
    ++m.seats;
    update_joinable_locked(*it->second);
    return {it->second};
}

std::shared_ptr<Room> Directory::find(const std::string& version, const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find({version, name});
    return it == rooms_.end() ? nullptr : it->second;
}

bool Directory::release(Room& room) {
    std::lock_guard lock(mutex_);
    auto& m = room.meta();
    if (--m.seats > 0) {
        update_joinable_locked(room);
        return false;
    }
    // Cleared before the update, so that the room leaves joinable_ although it is open with free
    // seats, and the watch hears of a removal.
    m.listed = false;
    update_joinable_locked(room);
    rooms_.erase({m.version, m.name});
    return true;
}

void Directory::set_flags(Room& room, bool open, bool visible) {
    std::lock_guard lock(mutex_);
    room.meta().options.open = open;
    room.meta().options.visible = visible;
    update_joinable_locked(room);
}

std::size_t Directory::room_count() {
    std::lock_guard lock(mutex_);
    return rooms_.size();
}

void Directory::clear() {
    std::lock_guard lock(mutex_);
    for (auto& [key, room] : rooms_)
        room->drop_all();
    rooms_.clear();
    joinable_.clear();
}

} // namespace server
