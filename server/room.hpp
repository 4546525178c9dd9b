#pragma once

#include "net/wire.hpp"
#include "server/clock.hpp"
#include "server/directory.hpp"

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace server {

class Lane;
class Session;
struct Hub;

// Who a request comes from: the player, and the connection that speaks for him now. A request
// from a connection that no longer does (he took his place back on another) is ignored.
struct From {
    std::int32_t actor = 0;
    std::uint64_t session = 0;
};

// One room, owned by one worker thread: every method below runs on that thread, so the room
// needs no lock and hands each sender's messages on in the order they came.
//
// A player whose connection is lost keeps his place for the configured grace (when his client
// holds a ticket): he stays in the player list, marked inactive, the calls addressed to him are
// kept, and a rejoin with his ticket on a new connection takes the place back.
class Room : public std::enable_shared_from_this<Room> {
public:
    Room(Hub& hub, Lane& lane, RoomMeta meta);

    Lane& lane() const { return lane_; }
    RoomMeta& meta() { return meta_; } // under the directory's lock only

    void join(std::shared_ptr<Session> session, std::string nickname);
    // Answers the session with its place back, or with a refusal.
    void rejoin(std::shared_ptr<Session> session, net::wire::RejoinRoom request);
    // The player asked to leave (LeaveRoom); his session hears when he has.
    void leave(From from);
    // The player's connection ended: `lost` when not by his choice (a reset, a silence), which
    // keeps his place for a rejoin if he holds a ticket; otherwise he leaves.
    void ended(From from, bool lost);
    void set_nickname(From from, std::string nickname);
    void set_properties(From from, net::wire::SetProperties message);
    void set_flags(From from, net::wire::SetRoomFlags flags);
    void load_scene(From from, std::int32_t index);
    // Target::Player: to that player alone, whatever his level; a player not in the room gets
    // nothing and the sender an OpFailed (Rpc, InvalidValue).
    void rpc(From from, net::wire::Rpc call);
    void ping(From from, std::int32_t token);

    // The lane's sweep: gives up the places whose grace is over; false once no place waits any
    // more, and the lane stops looking at the room.
    bool sweep(Clock::time_point now);

    // Only once every worker thread has stopped.
    void drop_all();

private:
    using Token = std::array<unsigned char, 32>;
    struct Kept {
        std::uint64_t seq = 0; // the call's number among those sent to the place
        net::wire::SharedBytes frame;
    };
    struct Member {
        std::int32_t actor = 0;
        std::shared_ptr<Session> session; // none while the place waits for him
        std::uint64_t session_id = 0;
        int level = 1;
        std::string nickname;
        net::Properties properties;
        // The ticket, and the one he showed at his last rejoin: good until he shows the new
        // one, in case the answer that carried it never reached him.
        std::optional<Token> token;
        std::optional<Token> shown;
        // Calls sent to the place, the last of them (all since the drop while he is away).
        std::uint64_t calls_sent = 0;
        std::uint64_t calls_at_drop = 0;
        std::deque<Kept> kept;
        std::size_t kept_bytes = 0;
        Clock::time_point deadline{};
        bool active() const { return session != nullptr; }
    };
    struct Buffered {
        std::int32_t sender = 0;
        net::wire::SharedBytes frame;
    };

    Member* find(std::int32_t actor);
    Member* find(From from); // only while that session speaks for him
    void send(const Member& to, net::wire::SharedBytes frame);
    void send_error(const Member& to, net::ErrorCode code, std::string text);
    // State messages: to the players present; a player away gets the room's state on his rejoin.
    void broadcast(const net::wire::SharedBytes& frame, std::int32_t except = 0);
    void broadcast_from_level(int level, const net::wire::SharedBytes& frame, std::int32_t except);
    // Calls: counted and kept for a rejoin, sent to those present.
    void send_call(Member& to, const net::wire::SharedBytes& frame);
    void broadcast_call(const net::wire::SharedBytes& frame, std::int32_t except = 0);
    void trim_recent(Member& m);
    void give_up_overflowing();
    void depart(std::int32_t actor, bool notify, const char* why);
    std::int32_t first_active() const;
    net::wire::SharedBytes joined_frame(std::int32_t actor) const;
    net::wire::SharedBytes ticket_frame(const Member& m, bool rejoined,
                                        std::uint64_t calls_before) const;
    bool expire(Clock::time_point now); // true while places wait
    void watch();
    void drop_buffer();

    Hub& hub_;
    Lane& lane_;
    RoomMeta meta_;
    std::string name_; // copy of the meta's name for the room's own thread
    net::RoomOptions options_;
    std::vector<Member> members_; // join order
    std::deque<Buffered> buffer_;
    std::size_t buffered_bytes_ = 0;
    std::vector<std::int32_t> overflowing_; // places over their bound, given up after the send
    std::int32_t master_ = 0;               // 0 while nobody is present
    std::int32_t next_actor_ = 1;
    std::int32_t scene_ = -1;
    bool watched_ = false; // on the lane's list of rooms with places waiting
};

} // namespace server
