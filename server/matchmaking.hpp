#pragma once

#include "net/types.hpp"
#include "net/wire.hpp"

#include <functional>
#include <memory>
#include <string>

namespace server {

class Lane;
class Room;
struct Hub;

// One session's request for a room.
struct Ask {
    net::wire::Kind op = net::wire::Kind::JoinRandom; // a join, a create or a rejoin
    std::string version;
    std::string name;
    net::RoomOptions options;
};

struct Answer {
    // The room, with a seat reserved for the asker (a rejoin's room reserves none: the room
    // itself decides whether the place is kept).
    std::shared_ptr<Room> room;
    net::ErrorCode error = net::ErrorCode::None;
    std::string text; // empty: the code's own
    bool created = false;
    // The room lives on another node, which clients reach at this address.
    std::string redirect;

    static Answer found(std::shared_ptr<Room> room, bool created = false) {
        Answer a;
        a.room = std::move(room);
        a.created = created;
        return a;
    }
    static Answer failed(net::ErrorCode code, std::string text = {}) {
        Answer a;
        a.error = code;
        a.text = std::move(text);
        return a;
    }
    static Answer elsewhere(std::string url) {
        Answer a = failed(net::ErrorCode::RoomElsewhere);
        a.redirect = std::move(url);
        return a;
    }
};

// Where a node finds the rooms its clients ask for: its own directory alone (the embedded
// default), or that and a directory shared with other nodes.
class Matchmaking {
public:
    virtual ~Matchmaking() = default;
    // `done` runs on `lane`'s thread, the asker's: inside the call, or later when the answer
    // waits for another server.
    virtual void ask(Lane& lane, Ask ask, std::function<void(Answer)> done) = 0;
    // Before the worker threads stop: what the other nodes should know of this one's end.
    virtual void stop() {}
};

// This node's directory alone: every answer at once.
std::unique_ptr<Matchmaking> make_local_matchmaking(Hub& hub);

} // namespace server
