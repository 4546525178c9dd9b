#pragma once

#include "net/types.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace server {

class Lane;
class Room;
struct Hub;

// Where a room stands in matchmaking. Written and read only under the directory's lock; the
// room's own thread keeps everything else.
struct RoomMeta {
    std::uint64_t id = 0;
    std::string version;
    std::string name;
    net::RoomOptions options;
    int seats = 0; // players in the room plus joins under way
    bool listed = true;
    // The room's entry in a directory shared with other nodes (the value its owner's claim
    // holds there); empty for a room of this node alone.
    std::string claim;
    int shared_joinable = -1; // what the shared directory was last told: -1 nothing yet
};

// Told of every change a shared directory mirrors, under the directory's lock: it must only
// queue the news, never wait.
using DirectoryWatch = std::function<void(const RoomMeta& meta, bool joinable, bool removed)>;

// The rooms and lobbies of this node, one lobby per game version. Shared by every worker thread
// behind one lock: matchmaking is rare next to the calls inside rooms, which never take it.
class Directory {
public:
    struct Result {
        std::shared_ptr<Room> room;
        net::ErrorCode error = net::ErrorCode::None;
        bool created = false;
    };

    // The worker threads new rooms are dealt to, in turn; set before the first room is made.
    void set_lanes(std::vector<Lane*> lanes);

    // Each successful call reserves a seat in the returned room for the caller.
    Result join_random(const std::string& version);
    Result create(Hub& hub, const std::string& version, std::string name,
                  const net::RoomOptions& options, std::string claim = {});
    Result join(const std::string& version, const std::string& name);
    Result join_or_create(Hub& hub, const std::string& version, const std::string& name,
                          const net::RoomOptions& options);

    // The room of that name, if there is one, whether open or full: a player who dropped takes
    // his place back, with no seat of his own to reserve.
    std::shared_ptr<Room> find(const std::string& version, const std::string& name);

    // A seat is free again; the last one removes the room. Returns true when it was removed.
    bool release(Room& room);
    void set_flags(Room& room, bool open, bool visible);

    std::size_t room_count();
    // Rooms with a claim are reported to `watch` when they become joinable or not, and go.
    void set_watch(DirectoryWatch watch);
    // Breaks the links between rooms and sessions once every thread has stopped.
    void clear();

private:
    using Key = std::pair<std::string, std::string>; // version, name
    Result create_locked(Hub& hub, const std::string& version, std::string name,
                         const net::RoomOptions& options, std::string claim = {});
    void update_joinable_locked(Room& room);

    DirectoryWatch watch_;
    std::mutex mutex_;
    std::map<Key, std::shared_ptr<Room>> rooms_;
    // Open, visible rooms with a free seat, oldest first, per version.
    std::map<std::string, std::map<std::uint64_t, std::shared_ptr<Room>>> joinable_;
    std::uint64_t next_id_ = 1;
    // Rooms go to the threads in turn, not to the thread of the player who made them: players
    // move to their room's thread anyway, and whichever thread accepts fastest would otherwise
    // end up owning the most rooms.
    std::vector<Lane*> lanes_;
    std::size_t next_lane_ = 0;
};

} // namespace server
