/*
 * Answers matchmaking requests from this node's directory alone. ask picks the directory call by
 * the kind of request, turns its result into an Answer and calls done once, on the calling thread
 * and before it returns; the lane is not used.
 */
#include "server/matchmaking.hpp"

#include "server/hub.hpp"

namespace server {

namespace wire = net::wire;

namespace {
// A null room is what marks a failure; only then is the error read.
Answer answer(Directory::Result r) {
    if (!r.room) return Answer::failed(r.error);
    return Answer::found(std::move(r.room), r.created);
}

class LocalMatchmaking final : public Matchmaking {
public:
    explicit LocalMatchmaking(Hub& hub) : hub_(hub) {}

    void ask(Lane&, Ask a, std::function<void(Answer)> done) override {
        auto& dir = hub_.directory;
        switch (a.op) {
        case wire::Kind::JoinRandom:
            return done(answer(dir.join_random(a.version)));
        case wire::Kind::CreateRoom:
            return done(answer(dir.create(hub_, a.version, std::move(a.name), a.options)));
        case wire::Kind::JoinRoom:
            return done(answer(dir.join(a.version, a.name)));
        case wire::Kind::JoinOrCreate:
            return done(answer(dir.join_or_create(hub_, a.version, a.name, a.options)));
        // Uses find, which reserves no seat, so a full or closed room is found too.
        case wire::Kind::RejoinRoom: {
            auto room = dir.find(a.version, a.name);
            if (!room)
                return done(
                    Answer::failed(net::ErrorCode::RejoinRefused, "no such room (any more)"));
            return done(Answer::found(std::move(room)));
        }
        default:
            return done(Answer::failed(net::ErrorCode::InvalidOperation));
        }
    }

private:
    Hub& hub_;
};
} // namespace

// Hub's constructor calls this while the hub is still being built, so the object may only keep the
// reference here, not use it.
std::unique_ptr<Matchmaking> make_local_matchmaking(Hub& hub) {
    return std::make_unique<LocalMatchmaking>(hub);
}

} // namespace server
