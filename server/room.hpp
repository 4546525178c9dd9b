#pragma once

#include "net/wire.hpp"
#include "server/directory.hpp"

#include <deque>
#include <memory>
#include <vector>

namespace server {

class Lane;
class Session;
struct Hub;

// One room, owned by one worker thread: every method below runs on that thread, so the room
// needs no lock and hands each sender's messages on in the order they came.
class Room : public std::enable_shared_from_this<Room> {
public:
    Room(Hub& hub, Lane& lane, RoomMeta meta);

    Lane& lane() const { return lane_; }
    RoomMeta& meta() { return meta_; } // under the directory's lock only

    void join(std::shared_ptr<Session> session, std::string nickname);
    void leave(std::int32_t actor, bool notify);
    void set_nickname(std::int32_t actor, std::string nickname);
    void set_properties(std::int32_t actor, net::wire::SetProperties message);
    void set_flags(std::int32_t actor, net::wire::SetRoomFlags flags);
    void load_scene(std::int32_t actor, std::int32_t index);
    void rpc(std::int32_t actor, net::wire::Rpc call);
    void ping(std::int32_t actor, std::int32_t token);

    // Only once every worker thread has stopped.
    void drop_all();

private:
    struct Member {
        std::int32_t actor = 0;
        std::shared_ptr<Session> session;
        std::string nickname;
        net::Properties properties;
    };
    struct Buffered {
        std::int32_t sender = 0;
        net::wire::SharedBytes frame;
    };

    Member* find(std::int32_t actor);
    void send(const Member& to, net::wire::SharedBytes frame);
    void send_error(const Member& to, net::ErrorCode code, std::string text);
    void broadcast(const net::wire::SharedBytes& frame, std::int32_t except = 0);
    void drop_buffer();

    Hub& hub_;
    Lane& lane_;
    RoomMeta meta_;
    std::string name_; // copy of the meta's name for the room's own thread
    net::RoomOptions options_;
    std::vector<Member> members_; // join order
    std::deque<Buffered> buffer_;
    std::size_t buffered_bytes_ = 0;
    std::int32_t master_ = 0;
    std::int32_t next_actor_ = 1;
    std::int32_t scene_ = -1;
};

} // namespace server
