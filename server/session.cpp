#include "server/session.hpp"

#include "server/hub.hpp"
#include "server/lane.hpp"
#include "server/room.hpp"

#include <boost/asio/post.hpp>

#include <algorithm>

#include <fmt/format.h>

namespace server {

namespace asio = boost::asio;
using net::ErrorCode;
namespace wire = net::wire;

namespace {
// Queued frames are written together as one WebSocket message of at most this size (a larger
// frame goes alone); the client reads the messages of a frame one after the other.
constexpr std::size_t max_batch_bytes = 16 * 1024;
} // namespace

// Each message costs one token, and elapsed time earns them back up to the burst. With a rate of
// 10 and 0.5 tokens left, 0.25 seconds add 2.5, and taking one leaves 2.0. The first call has no
// earlier time to measure from, so it earns nothing.
bool RateLimit::take(std::chrono::steady_clock::time_point now) {
    if (last_ != std::chrono::steady_clock::time_point{}) {
        const double elapsed = std::chrono::duration<double>(now - last_).count();
        tokens_ = std::min(burst_, tokens_ + elapsed * rate_);
    }
    // Updated on a refusal too, since the time up to now has already been turned into tokens.
    last_ = now;
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}

Session::Session(Hub& hub, Lane& lane, Arrival arrival)
    : hub_(hub), lane_(&lane), id_(hub.next_session++), peer_(std::move(arrival.peer)),
      address_(std::move(arrival.address)), refusal_(arrival.refusal),
      rate_(hub.config.rate_per_second, hub.config.rate_burst) {
    if (hub.config.join_rate_per_second > 0)
        join_rate_.emplace(hub.config.join_rate_per_second, hub.config.join_burst);
}

void Session::opened() {
    lane_->sessions()[id_] = weak_from_this();
    heard();
    switch (refusal_) {
    case Refusal::None:
        break;
    case Refusal::ServerFull:
        hub_.log.warn("connection {} from {} refused: server full", id_, peer_);
        fail(ErrorCode::ServerFull, "too many connections");
        return;
    case Refusal::AddressFull:
        hub_.log.warn("connection {} from {} refused: {} connections from {} already", id_, peer_,
                      hub_.addresses.cap(), address_);
        fail(ErrorCode::ServerFull, fmt::format("too many connections from your address (at most "
                                                "{} at once)",
                                                hub_.addresses.cap()));
        return;
    case Refusal::Busy:
        hub_.log.warn("connection {} from {} refused: server busy", id_, peer_);
        fail(ErrorCode::ServerFull, "server busy: it serves no more players now; try again in a "
                                    "moment");
        return;
    }
    hub_.log.info("connection {} from {} open", id_, peer_);
}

void Session::send(wire::SharedBytes frame) {
    if (finished_ || closing_) return;
    queued_bytes_ += frame->size();
    if (queued_bytes_ > hub_.config.max_queued_bytes) {
        hub_.log.warn("connection {} cut off: it does not read its messages", id_);
        // More waits for it than a kept place would hold: it is not kept.
        lost_ = false;
        closing_ = true;
        abort();
        return;
    }
    queue_.push_back(std::move(frame));
    // The write starts once the thread is done with what it is handling now, so that every
    // frame a batch of deliveries brings to this connection leaves in one system call.
    if (writing_ || flush_posted_) return;
    flush_posted_ = true;
    asio::post(lane_->context(), [self = shared_from_this()] {
        self->flush_posted_ = false;
        self->pump_writes();
    });
}

void Session::pump_writes() {
    // A frame the socket takes at once is out when start_write returns: the next one follows
    // in this loop, without a round through the io_context.
    for (;;) {
        if (writing_ || pinging_ || finished_) return;
        if (moving_to_) {
            // A flush already posted runs here first; the writes go on from the new thread.
            if (!flush_posted_) move();
            return;
        }
        if (queue_.empty()) {
            if (closing_ && !close_started_) {
                close_started_ = true;
                writing_ = true;
                start_close(close_going_away_);
            }
            return;
        }
        writing_ = true;
        in_flight_ = 1;
        const wire::Bytes* frame = &*queue_.front();
        if (queue_.size() > 1 && queue_[0]->size() + queue_[1]->size() <= max_batch_bytes) {
            batch_ = *queue_[0];
            while (in_flight_ < queue_.size() &&
                   batch_.size() + queue_[in_flight_]->size() <= max_batch_bytes)
                batch_ += *queue_[in_flight_++];
            frame = &batch_;
        }
        if (!start_write(*frame)) return;
        writing_ = false;
        written();
    }
}

void Session::written() {
    for (; in_flight_ > 0; --in_flight_) {
        queued_bytes_ -= queue_.front()->size();
        queue_.pop_front();
    }
    batch_.clear();
}

void Session::write_done(bool ok) {
    writing_ = false;
    if (finished_) return;
    if (!ok) {
        finish("write failed");
        return;
    }
    if (close_started_) return; // the read side reports the end
    written();
    pump_writes();
}

void Session::ping_done(bool ok) {
    pinging_ = false;
    if (finished_) return;
    if (!ok) {
        finish("ping failed");
        return;
    }
    pump_writes();
}

void Session::heartbeat(std::chrono::steady_clock::time_point now) {
    // A session on its way to another thread has no read under way to end it: it is looked at
    // again there.
    if (finished_ || close_started_ || moving_to_) return;
    const auto silent = now - last_heard_;
    if (silent >= hub_.config.heartbeat) {
        hub_.log.info("connection {} silent for {} ms: dropped", id_,
                      std::chrono::duration_cast<std::chrono::milliseconds>(silent).count());
        closing_ = true;
        abort();
        return;
    }
    // With a heartbeat of 10000 ms the ping goes out at the first look after 5000 ms of silence,
    // and the cut follows after 10000. ping_sent_ stops the looks in between from pinging again.
    if (silent * 2 >= hub_.config.heartbeat && !ping_sent_ && !pinging_) {
        ping_sent_ = true;
        pinging_ = true;
        start_ping();
    }
}

void Session::frame_done() {
    if (finished_ || closing_) return; // after an error the close handshake reads what is left
    if (asking_) return;               // read again once the room is found: it may move first
    if (moving_to_)
        pump_writes();
    else
        start_read();
}

// Called from pump_writes() when no write, ping or posted flush is outstanding.
void Session::move() {
    Lane& to = *moving_to_;
    // Cleared before anything else, or resume() would lead pump_writes() straight back into the
    // move.
    moving_to_ = nullptr;
    auto then = std::move(then_);
    if (!rebind(to.context())) {
        // The socket stays on this thread; the room is reached through its lane as ever.
        hub_.log.warn("connection {} stays on its thread: its socket could not move", id_);
        to.run(std::move(then));
        resume();
        return;
    }
    // Taken off the old list while still on the old thread. Once the task below is posted the
    // session belongs to the new thread, and this one must not touch it again.
    lane_->sessions().erase(id_);
    lane_ = &to;
    asio::post(to.context(), [self = shared_from_this(), then = std::move(then)]() mutable {
        self->arrive(std::move(then));
    });
}

void Session::arrive(std::function<void()> then) {
    lane_->sessions()[id_] = weak_from_this();
    then();
    // During the move the session is in neither list, so the server's shutdown sweep can miss it.
    // The stopping flag is set before that sweep, and checking it after registering closes the
    // gap.
    if (hub_.stopping.load()) shut_down();
    resume();
}

void Session::resume() {
    if (finished_) return;
    // A closing session reads no further requests; the pump below still sends its queue and then
    // the close.
    if (!closing_) start_read();
    pump_writes();
}

void Session::fail(ErrorCode code, const std::string& text) {
    if (finished_ || closing_) return;
    hub_.log.warn("connection {} ({}): {}: {}", id_, peer_, net::to_string(code), text);
    close_with(code, text);
}

void Session::close_with(ErrorCode code, const std::string& text) {
    if (finished_ || closing_) return;
    queue_.push_back(std::make_shared<const wire::Bytes>(wire::encode(wire::Error{code, text})));
    queued_bytes_ += queue_.back()->size();
    lost_ = false; // the server ends it: a client that broke a rule keeps no place
    closing_ = true;
    pump_writes();
}

void Session::shut_down() {
    if (finished_ || closing_) return;
    lost_ = false;
    closing_ = true;
    close_going_away_ = true;
    pump_writes();
}

void Session::finish(const std::string& why) {
    if (finished_) return;
    finished_ = true;
    lane_->sessions().erase(id_);
    --hub_.connections;
    if (refusal_ == Refusal::None) hub_.addresses.release(address_);
    if (moving_to_) {
        // The room has given this session a seat: it must hear of the end to free it.
        moving_to_->run(std::move(then_));
        moving_to_ = nullptr;
    }
    if (room_ && (state_ == State::InRoom || state_ == State::Leaving)) {
        // Posted, not run here: the room may be the one that is sending to this session now.
        room_->lane().post(
            [room = room_, from = From{actor_, id_}, lost = lost_] { room->ended(from, lost); });
    }
    room_.reset();
    queue_.clear();
    hub_.log.info("connection {} closed: {}", id_, why);
}

void Session::reply(const wire::ServerMessage& message) {
    send(std::make_shared<const wire::Bytes>(wire::encode(message)));
}

void Session::op_failed(wire::Kind op, ErrorCode code) {
    reply(wire::OpFailed{op, code, net::to_string(code)});
}

void Session::op_failed(wire::Kind op, ErrorCode code, std::string text) {
    reply(wire::OpFailed{op, code, std::move(text)});
}

bool Session::name_ok(wire::Kind op, std::string_view name, std::size_t max_bytes,
                      const char* what) {
    const auto problem = name_problem(name, max_bytes, what);
    if (!problem) return true;
    if (state_ == State::Greeting)
        fail(ErrorCode::InvalidValue, *problem); // a greeting has no answer but the welcome
    else
        op_failed(op, ErrorCode::InvalidValue, *problem);
    return false;
}

bool Session::may_look_up(wire::Kind op) {
    if (!join_rate_ || join_rate_->take(std::chrono::steady_clock::now())) {
        join_refused_ = false;
        return true;
    }
    if (!join_refused_)
        hub_.log.warn("connection {} ({}): room requests beyond {}/s refused", id_, peer_,
                      hub_.config.join_rate_per_second);
    join_refused_ = true;
    op_failed(op, ErrorCode::RateLimited,
              fmt::format("too many room requests (at most {} a second, {} at once): try again "
                          "in a moment",
                          hub_.config.join_rate_per_second, hub_.config.join_burst));
    return false;
}

void Session::on_frame(std::string_view frame) {
    if (finished_ || closing_) return;
    if (!rate_.take(std::chrono::steady_clock::now())) {
        fail(ErrorCode::RateLimited, "message rate limit exceeded");
        return;
    }
    wire::ClientMessage message;
    try {
        message = wire::decode_client(frame);
    } catch (const wire::ProtocolError& e) {
        // A whole message with a value out of bounds is refused alone, as the operation's
        // failure; only the greeting has no such answer.
        if (e.op && state_ != State::Greeting)
            op_failed(*e.op, e.code, e.what());
        else
            fail(e.code, e.what());
        return;
    }
    handling_ = true;
    handle(std::move(message));
    handling_ = false;
}

void Session::match(Ask ask) {
    // Not idle while the answer is on its way: one request at a time.
    state_ = State::Joining;
    asking_ = true;
    const auto op = ask.op;
    hub_.matchmaking->ask(*lane_, std::move(ask), [self = shared_from_this(), op](Answer a) {
        self->asking_ = false;
        self->enter(op, std::move(a));
        // An answer that came later than the request's frame: no read is under way, so that
        // the session could move to its room's thread.
        if (!self->handling_) self->frame_done();
    });
}

void Session::enter(wire::Kind op, Answer answer) {
    if (op == wire::Kind::RejoinRoom) return rejoin_found(std::move(answer));
    if (!answer.room) {
        state_ = State::Idle;
        if (!answer.redirect.empty()) return redirect(op, answer.redirect);
        if (answer.text.empty())
            op_failed(op, answer.error);
        else
            op_failed(op, answer.error, std::move(answer.text));
        return;
    }
    if (answer.created)
        hub_.log.info("room \"{}\" created by connection {}", answer.room->meta().name, id_);
    auto join = [room = answer.room, self = shared_from_this(), nick = nickname_] {
        room->join(self, nick);
    };
    if (finished_) {
        // The connection ended while the room was found: the room hears of it and frees the
        // seat it reserved.
        answer.room->lane().run(std::move(join));
        return;
    }
    state_ = State::Joining;
    go_to(*answer.room, std::move(join));
}

void Session::redirect(wire::Kind op, const std::string& url) {
    if (level_ >= 3) {
        hub_.log.debug("connection {}: {} sent on to {}", id_, wire::kind_name(op), url);
        reply(wire::Redirect{op, url});
        return;
    }
    op_failed(op, ErrorCode::RoomElsewhere,
              fmt::format("the room is on another server ({}), which this version of the game "
                          "cannot follow: update it",
                          url));
}

void Session::rejoin(wire::RejoinRoom request) {
    if (hub_.config.rejoin_grace.count() == 0 || level_ < 2) {
        op_failed(wire::Kind::RejoinRoom, ErrorCode::RejoinRefused,
                  hub_.directory.find(version_, request.name) ? "this server keeps no places"
                                                              : "no such room (any more)");
        return;
    }
    auto name = request.name;
    rejoining_ = std::move(request);
    match({wire::Kind::RejoinRoom, version_, std::move(name), {}});
}

void Session::rejoin_found(Answer answer) {
    auto request = std::move(*rejoining_);
    rejoining_.reset();
    if (!answer.room) {
        state_ = State::Idle;
        if (!answer.redirect.empty()) return redirect(wire::Kind::RejoinRoom, answer.redirect);
        op_failed(wire::Kind::RejoinRoom, answer.error,
                  answer.text.empty() ? net::to_string(answer.error) : answer.text);
        return;
    }
    if (finished_) return;
    go_to(*answer.room, [room = answer.room, self = shared_from_this(),
                         r = std::move(request)]() mutable { room->rejoin(self, std::move(r)); });
}

void Session::go_to(Room& room, std::function<void()> then) {
    Lane& target = room.lane();
    if (&target == lane_) {
        then();
        return;
    }
    // The session moves to the room's thread before the room knows it: nothing is on its way
    // to it then, and from the join on every frame of the room reaches it on that one thread.
    moving_to_ = &target;
    then_ = std::move(then);
}

void Session::joined(std::shared_ptr<Room> room, std::int32_t actor,
                     std::vector<wire::SharedBytes> replies, bool rejoined) {
    if (finished_) {
        // A first join's ticket never reached the client, so nobody can come back for the
        // place; a rejoin's client still holds the ticket it showed.
        room->lane().post(
            [room, from = From{actor, id_}, lost = rejoined && lost_] { room->ended(from, lost); });
        return;
    }
    state_ = State::InRoom;
    room_ = std::move(room);
    actor_ = actor;
    for (auto& f : replies)
        send(std::move(f));
}

void Session::rejoin_refused(const std::string& text) {
    if (finished_) return;
    state_ = State::Idle;
    op_failed(wire::Kind::RejoinRoom, ErrorCode::RejoinRefused, text);
}

void Session::replaced() {
    if (finished_ || closing_) return;
    hub_.log.info("connection {}: its player took his place back on another connection", id_);
    // The room has let go of this connection already: its end must not touch the place.
    room_.reset();
    state_ = State::Idle;
    close_with(ErrorCode::PlaceTaken, "you took your place in the room back on another connection");
}

// Called by the room after it has removed the player. The session stays on the room's thread and
// may join again from there.
void Session::left() {
    if (finished_) return;
    state_ = State::Idle;
    room_.reset();
    actor_ = 0;
    reply(wire::LeftRoom{});
}

// Joins the lambdas into one callable, so that std::visit picks the one matching the message's
// type; a type without a handler does not compile.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

void Session::handle(wire::ClientMessage message) {
    if (state_ == State::Greeting) {
        auto* hello = std::get_if<wire::Hello>(&message);
        if (!hello) {
            fail(ErrorCode::HelloFirst, "the first message must be a hello");
            return;
        }
        if (hello->version.empty()) {
            fail(ErrorCode::InvalidValue, "empty game version");
            return;
        }
        if (!name_ok(wire::Kind::Hello, hello->version, net::limits::max_version, "game version") ||
            !name_ok(wire::Kind::Hello, hello->nickname, hub_.config.max_nickname_bytes,
                     "nickname"))
            return;
        version_ = std::move(hello->version);
        nickname_ = std::move(hello->nickname);
        state_ = State::Idle;
        // A client of a later level gets this server's: it speaks no more than the lower one.
        level_ = std::clamp(hello->level, 1, wire::protocol_level);
        hub_.log.debug("connection {} speaks version {}, level {}", id_, version_, level_);
        reply(wire::Welcome{hello->level > 0 ? level_ : 0});
        return;
    }
    auto room_name_ok = [this](wire::Kind op, const std::string& name) {
        return name_ok(op, name, hub_.config.max_room_name_bytes, "room name");
    };
    const bool idle = state_ == State::Idle;
    const bool in_room = state_ == State::InRoom;
    auto to_room = [this](auto&& f) {
        auto& lane = room_->lane();
        if (lane.here()) {
            // Nearly always: the room's thread is this session's. The copy keeps the room alive
            // through a call that makes this session let go of it (a leave).
            const auto room = room_;
            f(*room, From{actor_, id_});
            return;
        }
        lane.run([room = room_, from = From{actor_, id_}, f = std::move(f)]() mutable {
            f(*room, from);
        });
    };
    std::visit(Overloaded{
                   [&](wire::Hello&) { op_failed(wire::Kind::Hello, ErrorCode::InvalidOperation); },
                   [&](wire::JoinLobby&) { reply(wire::JoinedLobby{}); },
                   [&](wire::LeaveLobby&) { reply(wire::LeftLobby{}); },
                   // Every join and look-up takes from the connection's allowance, found or not.
                   [&](wire::JoinRandom&) {
                       if (!idle)
                           return op_failed(wire::Kind::JoinRandom, ErrorCode::InvalidOperation);
                       if (!may_look_up(wire::Kind::JoinRandom)) return;
                       match({wire::Kind::JoinRandom, version_, {}, {}});
                   },
                   [&](wire::CreateRoom& m) {
                       if (!idle)
                           return op_failed(wire::Kind::CreateRoom, ErrorCode::InvalidOperation);
                       if (!room_name_ok(wire::Kind::CreateRoom, m.name) ||
                           !may_look_up(wire::Kind::CreateRoom))
                           return;
                       match({wire::Kind::CreateRoom, version_, std::move(m.name), m.options});
                   },
                   [&](wire::JoinRoom& m) {
                       if (!idle)
                           return op_failed(wire::Kind::JoinRoom, ErrorCode::InvalidOperation);
                       if (!room_name_ok(wire::Kind::JoinRoom, m.name) ||
                           !may_look_up(wire::Kind::JoinRoom))
                           return;
                       match({wire::Kind::JoinRoom, version_, std::move(m.name), {}});
                   },
                   [&](wire::JoinOrCreate& m) {
                       if (!idle)
                           return op_failed(wire::Kind::JoinOrCreate, ErrorCode::InvalidOperation);
                       if (m.name.empty())
                           return op_failed(wire::Kind::JoinOrCreate, ErrorCode::InvalidValue,
                                            "a room name is needed");
                       if (!room_name_ok(wire::Kind::JoinOrCreate, m.name) ||
                           !may_look_up(wire::Kind::JoinOrCreate))
                           return;
                       match({wire::Kind::JoinOrCreate, version_, std::move(m.name), m.options});
                   },
                   [&](wire::LeaveRoom&) {
                       if (!in_room)
                           return op_failed(wire::Kind::LeaveRoom, ErrorCode::InvalidOperation);
                       state_ = State::Leaving;
                       to_room([](Room& r, From a) { r.leave(a); });
                   },
                   [&](wire::SetNickname& m) {
                       if (!name_ok(wire::Kind::SetNickname, m.nickname,
                                    hub_.config.max_nickname_bytes, "nickname"))
                           return;
                       nickname_ = m.nickname;
                       if (in_room)
                           to_room([n = std::move(m.nickname)](Room& r, From a) mutable {
                               r.set_nickname(a, std::move(n));
                           });
                   },
                   [&](wire::SetProperties& m) {
                       if (!in_room)
                           return op_failed(wire::Kind::SetProperties, ErrorCode::InvalidOperation);
                       to_room([m = std::move(m)](Room& r, From a) mutable {
                           r.set_properties(a, std::move(m));
                       });
                   },
                   [&](wire::SetRoomFlags& m) {
                       if (!in_room)
                           return op_failed(wire::Kind::SetRoomFlags, ErrorCode::InvalidOperation);
                       to_room([m](Room& r, From a) { r.set_flags(a, m); });
                   },
                   [&](wire::LoadScene& m) {
                       if (!in_room)
                           return op_failed(wire::Kind::LoadScene, ErrorCode::InvalidOperation);
                       to_room([i = m.index](Room& r, From a) { r.load_scene(a, i); });
                   },
                   [&](wire::Rpc& m) {
                       if (!in_room) return op_failed(wire::Kind::Rpc, ErrorCode::InvalidOperation);
                       // The second level's, as a rejoin is: a client greets with the level
                       // whose messages it sends.
                       if (m.target == net::Target::Player && level_ < 2)
                           return op_failed(wire::Kind::Rpc, ErrorCode::InvalidOperation,
                                            "a call to one player is of the protocol's second "
                                            "level: greet with it");
                       to_room(
                           [m = std::move(m)](Room& r, From a) mutable { r.rpc(a, std::move(m)); });
                   },
                   [&](wire::RejoinRoom& m) {
                       if (!idle)
                           return op_failed(wire::Kind::RejoinRoom, ErrorCode::InvalidOperation);
                       // Takes from the allowance too: tickets and room names are not guessed
                       // at speed either.
                       if (!room_name_ok(wire::Kind::RejoinRoom, m.name) ||
                           !may_look_up(wire::Kind::RejoinRoom))
                           return;
                       rejoin(std::move(m));
                   },
                   [&](wire::Ping& m) {
                       // Inside a room the answer takes the room's path, so it follows every
                       // message the room has sent this client before.
                       if (in_room)
                           to_room([t = m.token](Room& r, From a) { r.ping(a, t); });
                       else
                           reply(wire::Pong{m.token});
                   },
               },
               message);
}

} // namespace server
