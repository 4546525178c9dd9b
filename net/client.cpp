/*
 * Keeps one player's connection to a room server: requests leave as encoded frames, and what comes
 * back is queued in a shared inbox by the link's handlers. pump() takes it out on the caller's
 * thread; next_event() decides what may pass during a scene load or while a call waits for its
 * view, and deliver() updates the state and runs the callbacks. First connects, rejoins, redirects
 * and reconnections all pass through open_link(), told apart by purpose_, redirecting_ and
 * reconnecting_. The app has to keep pumping, since later reconnection tries start there too, and
 * must answer each scene load with scene_loaded().
 */
#include "net/client.hpp"

#include "net/link.hpp"
#include "net/sockets.hpp"
#include "net/view.hpp"
#include "net/wire.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace net {

// A missing key reads as an empty string, so callers cannot tell it from a key stored empty.
std::string Player::property(std::string_view key) const {
    auto it = properties.find(key);
    return it == properties.end() ? std::string() : it->second;
}

// `kind` decides which fields count: `message` for Message, the reason and the two flags after it
// for Closed, `scene` for Scene. The code below fills the first six by position, so new fields
// belong at the end.
struct Client::Event {
    enum class Kind { Opened, Message, Closed, Scene };
    Kind kind = Kind::Message;
    wire::ServerMessage message;
    std::string reason;
    bool was_open = false;
    bool by_server = false;
    int scene = 0;
    bool released = false;  // a call of it is not held for its view (the hold ended)
    bool local = false;     // made by this client, not sent by the server
    std::uint32_t link = 0; // the connection it came on; 0: this client's own

    // Barrier answers pass a scene load and a held call, and pump() leaves them out of its count,
    // which lets settle() recognise a pass without real traffic.
    bool is_pong() const {
        return kind == Kind::Message && std::holds_alternative<wire::Pong>(message);
    }
    // Covers both sources of a load: one queued by load_scene() here and one sent by the server.
    bool is_scene_load() const {
        return kind == Kind::Scene ||
               (kind == Kind::Message && std::holds_alternative<wire::SceneLoad>(message));
    }
    // After these no held call can find its view any more: the room or the connection is gone.
    bool ends_room() const {
        return kind == Kind::Closed ||
               (kind == Kind::Message && std::holds_alternative<wire::LeftRoom>(message));
    }
};

// Filled by the network thread, emptied by pump().
struct Client::Inbox {
    void push(Event e) {
        {
            std::lock_guard lock(mutex);
            events.push_back(std::move(e));
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // taken mutex.
        ready.notify_all();
    }
    // Guards `events` alone; whoever reads or changes that queue takes it, on either thread.
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Event> events;
    // Taken out of `events` while a call waits for its view; the client's thread's alone.
    std::deque<Event> held;
};

// The inbox is shared because the link handlers hold it too: one that runs after the client is
// gone still has a live queue to push into.
Client::Client(Callbacks& callbacks) : callbacks_(callbacks), inbox_(std::make_shared<Inbox>()) {}

Client::~Client() {
    if (direct_ && !direct_->ended()) direct_->close();
    direct_.reset();
    sockets_.reset(); // ends the socket work before the views and the state go
}

// True means only that an attempt began. Whether it succeeded is told later by a callback out of
// pump().
bool Client::connect(const Settings& settings, std::string version) {
    return start(settings, std::move(version), Purpose::Connect);
}

bool Client::rejoin(const Settings& settings, std::string version, RejoinTicket ticket) {
    // The client's own ticket knows how many calls it received; one from elsewhere does not.
    rejoin_received_ = ticket_ && *ticket_ == ticket ? calls_received_ : -1;
    rejoining_ = std::move(ticket);
    if (start(settings, std::move(version), Purpose::Rejoin)) return true;
    // Nothing was opened, so no rejoin may seem to be under way: deliver() and follow() decide by
    // this field.
    rejoining_.reset();
    return false;
}

bool Client::start(const Settings& settings, std::string version, Purpose purpose) {
    // Between two reconnection tries the state is Disconnected as well, so reconnecting_ has to be
    // asked separately.
    if (state_ != State::Disconnected || reconnecting_) return false;
    // A connector needs no address. For the others the parse is proven here, because open_link()
    // dereferences its result without asking again.
    if (!settings.connector && !parse_endpoint(settings.server_url)) return false;
    settings_ = settings;
    url_ = settings.server_url;
    redirects_ = 0;
    redirecting_ = false;
    redirect_failure_.reset();
    version_ = std::move(version);
    purpose_ = purpose;
    hello_level_ = wire::protocol_level;
    first_level_server_ = false;
    open_link();
    return true;
}

// Opens a connection for the current url_, purpose_ and hello_level_, whichever path set them. The
// state stays Connecting until deliver() sees the server's Welcome.
void Client::open_link() {
    // Every event of this link carries the new number. deliver() drops those with an older one, so
    // a connection left behind cannot change the state of its successor.
    const auto gen = ++link_gen_;
    state_ = State::Connecting;
    server_level_ = 0;
    place_taken_ = false;
    // Counts the Welcome as an answer still to come; its handler takes it off again.
    ++awaiting_;
    // Encoded now and shared with the handlers, which then need not read the client's members from
    // the network thread.
    auto hello = std::make_shared<const wire::Bytes>(
        wire::encode(wire::Hello{version_, nickname_, hello_level_}));
    // What the link hands on goes to the inbox; `link` finds the link itself, for the greeting
    // and for leaving a server that speaks nonsense.
    auto handlers = [inbox = inbox_, hello, gen](std::function<std::shared_ptr<Link>()> link,
                                                 std::function<void()> before_closed) {
        Link::Handlers h;
        // Opening only sends the greeting. The app hears nothing yet, because the connection
        // counts as made when the Welcome comes.
        h.opened = [link, hello] {
            if (auto l = link()) l->send(hello);
        };
        h.message = [link, inbox, gen](std::string_view frame) {
            try {
                // Decoded whole before any of it is handed on: a bad frame delivers nothing.
                for (auto& m : wire::decode_server_frame(frame)) {
                    Client::Event e{
                        Client::Event::Kind::Message, std::move(m), {}, false, false, 0};
                    e.link = gen;
                    inbox->push(std::move(e));
                }
            } catch (const wire::ProtocolError& e) {
                // A server that speaks nonsense is left.
                Client::Event bad{
                    Client::Event::Kind::Message,
                    wire::Error{ErrorCode::Malformed,
                                std::string("bad message from the server: ") + e.what()},
                    {},
                    false,
                    false,
                    0};
                // Marks the error as made here. Without it deliver() could take this Malformed,
                // arriving while still connecting, for a server's refusal of the greeting's level.
                bad.local = true;
                bad.link = gen;
                inbox->push(std::move(bad));
                // Closed after the error was queued, so the app reads the cause before the end it
                // leads to.
                if (auto l = link()) l->close();
            }
        };
        h.closed = [inbox, before_closed, gen](const std::string& reason, bool was_open,
                                               bool by_server) {
            // Run before the event is queued, so the hook is through by the time pump() can see
            // the end.
            if (before_closed) before_closed();
            Client::Event e{Client::Event::Kind::Closed, {}, reason, was_open, by_server, 0};
            e.link = gen;
            inbox->push(std::move(e));
        };
        return h;
    };
    if (settings_.connector) {
        // The handlers are made before the link they must find, so they share this slot, filled
        // once the link exists. It is weak because the link holds the handlers, and a strong
        // pointer would keep the link alive through itself.
        auto self = std::make_shared<std::weak_ptr<Link>>();
        direct_ = settings_.connector->make_link(
            handlers([self] { return self->lock(); }, std::function<void()>{}));
        *self = direct_;
        // Opened only after the slot is filled; otherwise the opened handler would find no link to
        // greet on.
        direct_->open(Endpoint{});
        return;
    }
    // Made at the first need and kept for later connections of this client.
    if (!sockets_) sockets_ = detail::make_sockets();
    // The parse cannot be empty here: start() checked the first address and follow() checks each
    // one it is sent on to.
    sockets_->open(*parse_endpoint(url_),
                   LinkOptions{settings_.connect_timeout, settings_.heartbeat}, settings_.ca_file,
                   handlers);
}

// Without a clock from the settings, a steady one is used, so changing the system time neither
// hurries nor delays a reconnection.
std::chrono::milliseconds Client::now() const {
    if (settings_.clock) return settings_.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// A direct link runs the job at once. Otherwise the sockets get it, so a job must own what it
// uses; with neither there, it is dropped.
void Client::with_link(std::function<void(Link&)> job) {
    if (direct_) {
        job(*direct_);
        return;
    }
    if (sockets_) sockets_->with_link(std::move(job));
}

void Client::disconnect() {
    redirecting_ = false;
    redirect_failure_.reset();
    // in_room_ is left as it is, so the end that follows still reports the room as left before the
    // disconnection.
    if (reconnecting_) {
        // The place is given up here; the server lets it go when its grace is over.
        end_reconnect();
        if (state_ == State::Disconnected) {
            // Between two tries: no link to close, so the end is reported as if one had.
            state_ = State::Disconnecting;
            // Its link number stays 0, which passes the generation check, and the state set above
            // makes deliver() name the client as the cause.
            Event end{Event::Kind::Closed, {}, "disconnected", false, false, 0};
            end.local = true;
            inbox_->push(std::move(end));
            return;
        }
    }
    if (state_ == State::Disconnected || state_ == State::Disconnecting) return;
    // deliver() reads this state when the close arrives and so reports ClientRequest instead of a
    // lost connection.
    state_ = State::Disconnecting;
    ticket_.reset(); // a clean close gives the place up
    with_link([](Link& link) { link.close(); });
}

// False means the frame was dropped. During a reconnection or a redirect it waits in the outbox,
// which the rejoined room or the new server's Welcome empties in order.
bool Client::send(std::string frame) {
    if (!reconnecting_ && !redirecting_) return send_now(std::move(frame));
    // Bounded like a room's buffer: a game that sends on for a minute offline loses the rest.
    constexpr std::size_t max_waiting = 1000;
    constexpr std::size_t max_waiting_bytes = 256 * 1024;
    // Either limit refuses the new frame and keeps the older ones. With 262000 bytes waiting, a
    // frame of 144 still fits the 262144, one of 145 does not.
    if (outbox_.size() >= max_waiting || outbox_bytes_ + frame.size() > max_waiting_bytes)
        return false;
    outbox_bytes_ += frame.size();
    outbox_.push_back(std::move(frame));
    return true;
}

// Goes past the outbox, for the frames that bring the connection back and for emptying the outbox
// itself; through send() those would queue behind the very thing they are to end.
bool Client::send_now(std::string frame) {
    if (state_ != State::Connected) return false;
    with_link(
        [f = std::make_shared<const wire::Bytes>(std::move(frame))](Link& link) { link.send(f); });
    return true;
}

void Client::join_lobby() {
    if (!connected()) return;
    ++awaiting_;
    send(wire::encode(wire::JoinLobby{}));
}

void Client::leave_lobby() {
    if (!connected()) return;
    ++awaiting_;
    send(wire::encode(wire::LeaveLobby{}));
}

// Common path of the four ways into a room. Each raises awaiting_, which the joined room, a
// failure or a redirect takes down again.
void Client::request(std::string frame) {
    if (!connected()) return;
    ++awaiting_;
    // Remembered so that the Welcome of another server can ask again. During a redirect the one
    // being carried over must stay, so a new request just joins the outbox.
    if (!redirecting_) {
        request_ = frame;
        redirects_ = 0;
    }
    send(std::move(frame));
}

void Client::join_random_room() {
    request(wire::encode(wire::JoinRandom{}));
}

void Client::create_room(std::string name, RoomOptions options) {
    request(wire::encode(wire::CreateRoom{std::move(name), options}));
}

void Client::join_room(std::string name) {
    request(wire::encode(wire::JoinRoom{std::move(name)}));
}

void Client::join_or_create_room(std::string name, RoomOptions options) {
    request(wire::encode(wire::JoinOrCreate{std::move(name), options}));
}

void Client::leave_room() {
    // There is no server to ask at this moment, so leaving means giving the kept place up, and the
    // connection with it.
    if (reconnecting_) return disconnect();
    if (!connected() || !in_room_) return;
    ++awaiting_;
    send(wire::encode(wire::LeaveRoom{}));
}

void Client::set_nickname(std::string nickname) {
    // Kept even when nothing is sent, because the next greeting carries it.
    nickname_ = nickname;
    if (connected()) send(wire::encode(wire::SetNickname{std::move(nickname)}));
}

bool Client::set_player_properties(PlayerRef ref, Properties changed) {
    if (!may_send_in_room()) return false;
    // Players may change their own properties; the master may change anybody's.
    if (ref.actor != local_actor_ && !is_master()) return false;
    auto* p = find(ref.actor);
    if (!p) return false;
    // Applied here at once, so the app reads its own change without waiting for the server.
    for (const auto& [k, v] : changed)
        p->properties[k] = v;
    // Put on top of the room's state again when the place is back: the server has not seen them.
    if (reconnecting_) pending_properties_.emplace_back(ref.actor, changed);
    // The pending copy is taken before this move empties `changed`.
    send(wire::encode(wire::SetProperties{ref.actor, std::move(changed)}));
    return true;
}

void Client::set_room_flags(bool open, bool visible) {
    if (!may_send_in_room()) return;
    send(wire::encode(wire::SetRoomFlags{open, visible}));
}

// The master's load is told to the room; anybody else's concerns this client alone. The own load
// goes through the inbox instead of straight to the callback, so it stays behind the events
// already queued.
void Client::load_scene(int index) {
    if (may_send_in_room() && is_master()) send(wire::encode(wire::LoadScene{index}));
    // From here until the event is delivered, run_own() queues this client's own calls behind the
    // load, so they meet the new scene's views and not the old ones.
    ++scenes_queued_;
    inbox_->push(Event{Event::Kind::Scene, {}, {}, false, false, index});
}

// The app's answer to on_scene_load(). Until it comes nothing but barrier answers is delivered;
// the notification lets a waiting wait() judge the queue anew.
void Client::scene_loaded() {
    loading_ = false;
    inbox_->ready.notify_all();
}

void Client::rpc(std::string_view name, Target target, Params params, std::int32_t view) {
    // A call to a single player needs an actor to go to, which only rpc_to() takes.
    if (!may_send_in_room() || target == Target::Player) return;
    if (target != Target::All) {
        send(wire::encode(wire::Rpc{view, std::string(name), target, std::move(params)}));
        return;
    }
    // Sent before the own part runs: what the handler sends in turn follows it everywhere.
    send(wire::encode(wire::Rpc{view, std::string(name), Target::Others, params}));
    run_own(view, name, std::move(params));
}

bool Client::rpc_to(std::string_view name, PlayerRef to, Params params, std::int32_t view) {
    // Naming one receiver needs a level of 2 in the room. room_level_ is asked, not server_level_,
    // because the latter is back at 0 during a reconnection, when calls may still queue.
    if (!may_send_in_room() || room_level_ < 2 || to.empty() || !player(to)) return false;
    if (to.actor == local_actor_) {
        run_own(view, name, std::move(params));
        return true;
    }
    return send(wire::encode(
        wire::Rpc{view, std::string(name), Target::Player, std::move(params), to.actor}));
}

// Plays a call on the client that made it, either at once or, around a scene load, through the
// inbox in its turn.
void Client::run_own(std::int32_t view, std::string_view name, Params params) {
    if (loading_ || scenes_queued_ > 0) {
        Event own{Event::Kind::Message,
                  wire::RpcEvent{local_actor_, view, std::string(name), std::move(params)},
                  {},
                  false,
                  false,
                  0};
        // Local calls stay out of calls_received_, which is compared with the server's own count
        // at a rejoin. The link number 0 also lets them outlive a change of connection.
        own.local = true;
        inbox_->push(std::move(own));
        return;
    }
    dispatch(RpcCall{local_player(), view, std::string(name), std::move(params)});
}

// The view gets the first chance. If none is registered under the id, or its receive() declines,
// the call goes to the app's on_rpc().
void Client::dispatch(const RpcCall& call) {
    auto it = std::find_if(views_.begin(), views_.end(),
                           [&](const auto& v) { return v.first == call.view; });
    if (it != views_.end() && it->second->receive(call)) return;
    callbacks_.on_rpc(call);
}

// Only positive ids can be held, which leaves 0 free to mean "none" in waiting_for_ and
// held_view_of(). An id is listed once, however often it is asked for.
void Client::hold_calls_for_view(std::int32_t view_id) {
    if (view_id <= 0) return;
    if (std::find(hold_ids_.begin(), hold_ids_.end(), view_id) == hold_ids_.end())
        hold_ids_.push_back(view_id);
}

void Client::stop_holding_calls_for_view(std::int32_t view_id) {
    std::erase(hold_ids_, view_id);
    // Also frees a queue already blocked on this view: the next pump() delivers what was held, and
    // the call itself goes to on_rpc() if the view is still missing.
    if (waiting_for_ == view_id) waiting_for_ = 0;
}

bool Client::holding() const {
    return held_for_missing_view();
}

bool Client::has_view(std::int32_t id) const {
    return std::any_of(views_.begin(), views_.end(), [id](const auto& v) { return v.first == id; });
}

bool Client::held_for_missing_view() const {
    // waiting_for_ may still name a view registered since the last pump(), because next_event()
    // clears it late; hence the second test.
    return waiting_for_ != 0 && !has_view(waiting_for_);
}

// The view this event must wait for, or 0 to let it through. A released call passes even without
// its view.
std::int32_t Client::held_view_of(const Event& event) const {
    if (event.released || event.kind != Event::Kind::Message) return 0;
    const auto* call = std::get_if<wire::RpcEvent>(&event.message);
    if (!call || has_view(call->view)) return 0;
    return std::find(hold_ids_.begin(), hold_ids_.end(), call->view) != hold_ids_.end() ? call->view
                                                                                        : 0;
}

// Sends a barrier: the answer carries no state and only lowers awaiting_, so once it is back, what
// the server sent earlier on this connection has arrived too.
void Client::sync() {
    // Also on a reconnection's connection: the barrier does not wait for the place.
    if (state_ != State::Connected) return;
    ++awaiting_;
    send_now(wire::encode(wire::Ping{next_ping_++}));
}

// The pointer leads into players_, so it is good only until somebody enters or leaves or the room
// is reset.
const Player* Client::player(PlayerRef ref) const {
    auto it = std::find_if(players_.begin(), players_.end(),
                           [&](const Player& p) { return p.actor == ref.actor; });
    return it == players_.end() ? nullptr : &*it;
}

Player* Client::find(std::int32_t actor) {
    auto it = std::find_if(players_.begin(), players_.end(),
                           [&](const Player& p) { return p.actor == actor; });
    return it == players_.end() ? nullptr : &*it;
}

// ticket_ stays untouched, since after a lost connection it can still serve a rejoin. Paths that
// give the place up reset it themselves.
void Client::reset_room() {
    in_room_ = false;
    players_.clear();
    local_actor_ = 0;
    master_ = 0;
    room_ = {};
    room_scene_ = -1;
    room_level_ = 0;
    ticket_message_.reset();
}

// True while pumping on can still bring something. Between two reconnection tries it may be false,
// so settle() does not sit out the retry delay.
bool Client::busy() const {
    if (awaiting_ > 0 || state_ == State::Connecting || state_ == State::Disconnecting) return true;
    // Events held for a view that is still missing do not count, as no amount of pumping would
    // free them.
    if (!inbox_->held.empty() && !held_for_missing_view()) return true;
    std::lock_guard lock(inbox_->mutex);
    return !inbox_->events.empty();
}

bool Client::wait(std::chrono::milliseconds timeout) {
    // Held events that can go now raise no notification, so sleeping on the condition would wait
    // for nothing.
    if (!loading_ && !inbox_->held.empty() && !held_for_missing_view()) return true;
    std::unique_lock lock(inbox_->mutex);
    return inbox_->ready.wait_for(lock, timeout, [this] {
        const auto& events = inbox_->events;
        // While a scene loads only barrier answers can be delivered.
        return loading_ ? std::any_of(events.begin(), events.end(),
                                      [](const Event& e) { return e.is_pong(); })
                        : !events.empty();
    });
}

// Say a call for the missing view 7 comes, then a property change, a pong and another call. The
// first goes to the front of `held` and sets waiting_for_ to 7, the change is appended behind it,
// the pong is returned at once and the last call is held too. Once view 7 is registered, the three
// leave `held` in their old order.
std::optional<Client::Event> Client::next_event() {
    auto& held = inbox_->held;
    for (;;) {
        if (waiting_for_ != 0 && has_view(waiting_for_)) waiting_for_ = 0;
        Event event;
        // Held events are older than anything in the inbox, so they go first.
        if (!loading_ && waiting_for_ == 0 && !held.empty()) {
            event = std::move(held.front());
            held.pop_front();
        } else {
            std::lock_guard lock(inbox_->mutex);
            auto& events = inbox_->events;
            if (loading_) {
                // While a scene loads only barrier answers pass: they carry no game state.
                auto it = std::find_if(events.begin(), events.end(),
                                       [](const Event& e) { return e.is_pong(); });
                if (it == events.end()) return std::nullopt;
                event = std::move(*it);
                events.erase(it);
                return event;
            }
            if (events.empty()) return std::nullopt;
            event = std::move(events.front());
            events.pop_front();
            if (waiting_for_ != 0) {
                // Behind a call that waits for its view everything waits, but barrier answers
                // and scene loads: the load is what builds the missing view.
                if (event.is_pong() || event.is_scene_load()) return event;
                const bool ends = event.ends_room();
                held.push_back(std::move(event));
                if (ends) {
                    // Everything held goes out in order now, then the end itself.
                    waiting_for_ = 0;
                    // The mark keeps held_view_of() from stopping these calls again for a view
                    // that will not come.
                    for (auto& e : held)
                        e.released = true;
                }
                continue;
            }
        }
        // Checked for events from either queue. The front is the right place, because the inbox is
        // read in this state only when `held` is empty, so this event is the oldest.
        if (const auto view = held_view_of(event)) {
            waiting_for_ = view;
            held.push_front(std::move(event));
            continue;
        }
        return event;
    }
}

// Returns how many events were taken out, barrier answers excluded. Callbacks run inside this
// call.
std::size_t Client::pump() {
    if (reconnecting_ && state_ == State::Disconnected && now() >= next_try_) try_reconnect();
    std::size_t delivered = 0;
    // The next event is chosen only after the last was delivered, since its callback may have
    // begun a scene load or registered the view others wait for.
    while (auto event = next_event()) {
        if (!event->is_pong()) ++delivered;
        deliver(*event);
    }
    return delivered;
}

// Joins the lambdas in deliver() into one visitor. A message type without a fitting lambda then
// fails to compile instead of being passed over.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

void Client::deliver(Event& event) {
    // What a connection given up still had on its way.
    if (event.link != 0 && event.link != link_gen_) return;
    switch (event.kind) {
    case Event::Kind::Opened:
        return;
    case Event::Kind::Scene:
        // Allows run_own() to play calls directly again once no further own load is queued.
        scenes_queued_ = std::max(0, scenes_queued_ - 1);
        // Set before the callback, so that an app which loads at once may call scene_loaded() from
        // inside it.
        loading_ = true;
        // Only the master's scene is the room's scene; another player's own load leaves it alone.
        if (is_master()) room_scene_ = event.scene;
        callbacks_.on_scene_load(event.scene);
        return;
    case Event::Kind::Closed: {
        // The branches below ask what the client was doing when the link ended, and their order
        // matters: a refused greeting and a redirect may open another link, and a reconnection
        // must be caught before the app's own rejoin, since both have the Rejoin purpose and a
        // ticket in rejoining_.
        const auto previous = state_;
        state_ = State::Disconnected;
        // No answer can come on this link any more; a count left over would keep busy() true.
        awaiting_ = 0;
        in_lobby_ = false;
        const auto cause = previous == State::Disconnecting ? DisconnectCause::ClientRequest
                           : event.by_server                ? DisconnectCause::ServerClosed
                                                            : DisconnectCause::ConnectionLost;
        if (first_level_server_ && previous == State::Connecting) {
            // The server refused the greeting's level: it speaks the first, which keeps no
            // places. A connect greets it again without.
            first_level_server_ = false;
            // Level 0 also ends the repetition: the Error handler takes a refusal for a matter of
            // level only while hello_level_ is above 0.
            hello_level_ = 0;
            if (purpose_ == Purpose::Connect) return open_link();
            return rejoin_refused(ErrorCode::RejoinRefused, "this server keeps no places");
        }
        if (redirecting_ && previous == State::Connecting) {
            // Sent from A to B and B fails: the reason is kept and A is opened again, whose
            // Welcome then reports the failed request. If A fails as well, redirect_failure_ is
            // already set and the connection is given up below.
            if (!redirect_failure_ && url_ != settings_.server_url) {
                // The node sent on to is not there: back to the first, where the request fails.
                redirect_failure_ = event.reason;
                url_ = settings_.server_url;
                return open_link();
            }
            redirecting_ = false;
            redirect_failure_.reset();
            // These frames were meant for after the request, which now fails, so they go with it.
            outbox_.clear();
            outbox_bytes_ = 0;
            request_failed(redirect_op_, ErrorCode::RoomElsewhere,
                           "the room's server could not be reached: " + event.reason);
            reset_room();
            callbacks_.on_disconnected(DisconnectCause::ConnectionLost, event.reason);
            return;
        }
        // The app does not hear of a failed try; it ends either in another one or in give_up().
        if (reconnecting_) return retry_later(event.reason);
        if (purpose_ == Purpose::Rejoin && rejoining_) {
            // A rejoin's connection ended before its answer; it was never the app's.
            rejoining_.reset();
            callbacks_.on_rejoin_failed(ErrorCode::None, event.reason);
            return;
        }
        if (previous == State::Connecting) {
            reset_room();
            callbacks_.on_connection_failed(event.reason);
            return;
        }
        // Only a connection lost without either side's wish is taken up again, and only with a
        // ticket, a grace period and the setting for it. The room is not reset here, so the app
        // keeps showing it meanwhile.
        if (in_room_ && cause == DisconnectCause::ConnectionLost && ticket_ && grace_ms_ > 0 &&
            settings_.reconnect && !place_taken_)
            return lost(event.reason);
        // A clean close or the server's end: no place waits.
        if (cause != DisconnectCause::ConnectionLost) ticket_.reset();
        // The room's end is told before the connection's. After a loss a ticket, if there is one,
        // survives, and rejoin() recognises it together with its count of calls.
        if (in_room_) {
            reset_room();
            callbacks_.on_left_room();
        }
        callbacks_.on_disconnected(cause, event.reason);
        return;
    }
    case Event::Kind::Message:
        break;
    }
    // Held at zero, so an answer nobody was waiting for cannot make the count negative and hide a
    // later wait.
    auto done = [this] { awaiting_ = std::max(0, awaiting_ - 1); };
    std::visit(
        Overloaded{
            [&](wire::Welcome& w) {
                done();
                // After disconnect() a Welcome may still be on its way; it must not turn a closing
                // client into a connected one.
                if (state_ != State::Connecting) return;
                // Set before the sends below, because send_now() refuses in every other state.
                state_ = State::Connected;
                server_level_ = w.level;
                if (redirecting_) {
                    redirecting_ = false;
                    // Moving from an optional leaves it holding an emptied string, so it has to be
                    // reset as well.
                    const auto failure = std::move(redirect_failure_);
                    redirect_failure_.reset();
                    // The request again (unless this is the way back after the node sent on to
                    // could not be reached), then what the app sent meanwhile.
                    if (!failure) {
                        ++awaiting_;
                        send_now(request_);
                    }
                    for (auto& frame : outbox_)
                        send_now(std::move(frame));
                    outbox_.clear();
                    outbox_bytes_ = 0;
                    // Reported last, on a connection that stays usable: what the callback sends
                    // follows the frames that had waited.
                    if (failure)
                        request_failed(redirect_op_, ErrorCode::RoomElsewhere,
                                       "the room's server could not be reached: " + *failure);
                    return;
                }
                if (purpose_ == Purpose::Connect || !rejoining_) {
                    callbacks_.on_connected();
                    return;
                }
                // Places are kept from level 2 on, so a lower server is not even asked.
                if (server_level_ < 2)
                    return rejoin_refused(ErrorCode::RejoinRefused, "this server keeps no places");
                // Answered by a JoinedRoom with its ticket, by a failed RejoinRoom or by a
                // redirect.
                ++awaiting_;
                send_now(wire::encode(wire::RejoinRoom{rejoining_->room, rejoining_->actor,
                                                       rejoining_->token, rejoin_received_}));
            },
            [&](wire::JoinedLobby&) {
                done();
                in_lobby_ = true;
                callbacks_.on_joined_lobby();
            },
            [&](wire::LeftLobby&) {
                done();
                in_lobby_ = false;
                callbacks_.on_left_lobby();
            },
            [&](wire::OpFailed& f) {
                switch (f.op) {
                case wire::Kind::JoinRandom:
                case wire::Kind::CreateRoom:
                case wire::Kind::JoinRoom:
                case wire::Kind::JoinOrCreate:
                case wire::Kind::RejoinRoom:
                    done();
                    return request_failed(f.op, f.code, f.text);
                case wire::Kind::LeaveRoom:
                    done();
                    break;
                default:
                    break;
                }
                callbacks_.on_error(f.code, std::string(wire::kind_name(f.op)) + ": " + f.text);
            },
            [&](wire::Redirect& r) {
                done();
                follow(r);
            },
            [&](wire::JoinedRoom& j) {
                done();
                // The ticket comes as a message of its own before the room. Taking it out here
                // keeps it from being paired with a later join, and its `rejoined` flag tells a
                // regained place from a new one.
                const auto ticket = std::move(ticket_message_);
                if (ticket && ticket->rejoined) return rejoined(j, *ticket);
                joined_room(j, ticket.get());
            },
            [&](wire::RoomTicket& t) {
                ticket_message_ = std::make_shared<wire::RoomTicket>(std::move(t));
            },
            [&](wire::PlayerInactive& m) {
                auto* p = find(m.actor);
                // A repeated notice is ignored, so the app hears one callback for each change.
                if (!p || p->inactive) return;
                p->inactive = true;
                callbacks_.on_player_inactive(*p);
            },
            [&](wire::PlayerActive& m) {
                auto* p = find(m.actor);
                if (!p || !p->inactive) return;
                p->inactive = false;
                callbacks_.on_player_active(*p);
            },
            [&](wire::LeftRoom&) {
                done();
                // Leaving gives the place up, so a later loss of the connection has nothing to
                // return to.
                ticket_.reset();
                reset_room();
                callbacks_.on_left_room();
            },
            [&](wire::PlayerEntered& e) {
                players_.push_back({e.player.actor, std::move(e.player.nickname),
                                    std::move(e.player.properties), false});
                callbacks_.on_player_entered(players_.back());
            },
            [&](wire::PlayerLeft& l) {
                auto it = std::find_if(players_.begin(), players_.end(),
                                       [&](const Player& p) { return p.actor == l.actor; });
                if (it == players_.end()) return;
                // Taken out before the callback, which then sees the list without the player but
                // still gets his name and properties.
                Player gone = std::move(*it);
                players_.erase(it);
                callbacks_.on_player_left(gone);
            },
            [&](wire::MasterSwitched& m) {
                // Kept even if the actor is not in the list; only the callback needs the player.
                master_ = m.actor;
                if (auto* p = find(m.actor)) callbacks_.on_master_switched(*p);
            },
            [&](wire::PropertiesChanged& c) {
                auto* p = find(c.actor);
                if (!p) return;
                // Merged key by key: properties the message does not name keep their values.
                for (const auto& [k, v] : c.properties)
                    p->properties[k] = v;
                callbacks_.on_player_properties_changed(*p, c.properties);
            },
            [&](wire::NicknameChanged& c) {
                auto* p = find(c.actor);
                if (!p) return;
                p->nickname = std::move(c.nickname);
                callbacks_.on_nickname_changed(*p);
            },
            [&](wire::RoomFlagsChanged& f) {
                room_.options.open = f.open;
                room_.options.visible = f.visible;
                callbacks_.on_room_flags_changed(room_);
            },
            [&](wire::SceneLoad& s) {
                room_scene_ = s.index;
                loading_ = true;
                callbacks_.on_scene_load(s.index);
            },
            [&](wire::RpcEvent& e) {
                // Counted at delivery, not at arrival, so a call still held is not yet counted. A
                // rejoin sends this number to the server.
                if (!event.local) ++calls_received_;
                dispatch(RpcCall{{e.sender}, e.view, std::move(e.name), std::move(e.params)});
            },
            [&](wire::Pong&) { done(); },
            [&](wire::Error& e) {
                // Any other error, also one made here or one after the greeting went out with
                // level 0, is reported to the app.
                if (!event.local && state_ == State::Connecting && hello_level_ > 0 &&
                    e.code == ErrorCode::Malformed) {
                    // A first-level server refuses a greeting with a level; greeted again at
                    // the close, the app hears nothing of it.
                    first_level_server_ = true;
                    return;
                }
                if (e.code == ErrorCode::PlaceTaken) {
                    // The close that follows must not start a reconnection, as two clients would
                    // then keep taking the place from each other.
                    place_taken_ = true;
                    ticket_.reset();
                }
                callbacks_.on_error(e.code, e.text);
            },
        },
        event.message);
}

// Picks the callback that fits the request; joining or creating in one step is reported as a
// failed join.
void Client::request_failed(wire::Kind op, ErrorCode code, const std::string& text) {
    switch (op) {
    case wire::Kind::JoinRandom:
        return callbacks_.on_join_random_failed(code, text);
    case wire::Kind::CreateRoom:
        return callbacks_.on_create_room_failed(code, text);
    case wire::Kind::JoinRoom:
    case wire::Kind::JoinOrCreate:
        return callbacks_.on_join_room_failed(code, text);
    case wire::Kind::RejoinRoom:
        return rejoin_refused(code, text);
    default:
        return callbacks_.on_error(code, text);
    }
}

void Client::follow(const wire::Redirect& r) {
    // Two nodes that disagree (a room gone, a directory behind) must not send a client back and
    // forth for ever.
    constexpr int max_redirects = 3;
    // A rejoin repeats itself from rejoining_, any other request from request_, so each is checked
    // for its own source.
    const bool rejoin = r.op == wire::Kind::RejoinRoom;
    // After disconnect() nothing is followed; the close is under way.
    if (state_ != State::Connected || (rejoin ? !rejoining_ : request_.empty())) return;
    // redirects_ counts from 0, so the fourth redirect of one request fails. A connector has no
    // addresses to follow.
    if (redirects_ >= max_redirects || settings_.connector || !parse_endpoint(r.url))
        return request_failed(r.op, ErrorCode::RoomElsewhere,
                              "the room's server (" + r.url + ") cannot be reached from here");
    ++redirects_;
    // The old connection ends unheard: its events carry an older generation, and the answers
    // still on their way on it are not waited for.
    with_link([](Link& link) { link.close(); });
    // open_link() counts the new greeting from here, so busy() stays true without a gap.
    awaiting_ = 0;
    url_ = r.url;
    redirect_op_ = r.op;
    // A rejoin asks again on the new connection by itself (its purpose); a join is asked again
    // by the welcome.
    redirecting_ = !rejoin;
    redirect_failure_.reset();
    // Comes last because with_link() above must still reach the old connection, while the new
    // generation set in here silences that one's close.
    open_link();
}

namespace {
// Moves names and properties out of the message, so it can be used once for each; the order of the
// players stays the server's.
std::vector<Player> players_of(wire::JoinedRoom& j, const std::vector<std::int32_t>& inactive) {
    std::vector<Player> players;
    for (auto& p : j.players) {
        Player player{p.actor, std::move(p.nickname), std::move(p.properties),
                      p.actor == j.local_actor};
        player.inactive = std::find(inactive.begin(), inactive.end(), p.actor) != inactive.end();
        players.push_back(std::move(player));
    }
    return players;
}
} // namespace

void Client::joined_room(wire::JoinedRoom& j, const wire::RoomTicket* ticket) {
    in_room_ = true;
    room_ = {j.name, j.options};
    local_actor_ = j.local_actor;
    master_ = j.master;
    players_ = players_of(j, ticket ? ticket->inactive : std::vector<std::int32_t>{});
    room_scene_ = j.scene;
    // A copy for the time of the room, since open_link() clears server_level_ when a reconnection
    // begins.
    room_level_ = server_level_;
    calls_received_ = 0;
    // Without a ticket from this server the grace stays 0, and a lost connection then ends the
    // room at once.
    ticket_.reset();
    grace_ms_ = 0;
    if (ticket) {
        // Holds url_, the server actually joined after any redirects, not the address from the
        // settings.
        ticket_ = RejoinTicket{url_, j.name, ticket->token, j.local_actor};
        grace_ms_ = ticket->grace_ms;
    }
    // The room is complete before the app hears of it, and a scene already running is loaded
    // after. Holds for views asked for in this callback thus stand before later calls are
    // delivered.
    callbacks_.on_joined_room();
    if (j.scene >= 0) {
        loading_ = true;
        callbacks_.on_scene_load(j.scene);
    }
}

// Takes the room over after either a reconnection or the app's own rejoin. The server's state
// replaces the old one; for a reconnection the differences are then played to the app as ordinary
// callbacks.
void Client::rejoined(wire::JoinedRoom& j, const wire::RoomTicket& t) {
    // After a reconnection the app still shows the room as it was: it hears what changed.
    const bool kept = reconnecting_ && in_room_;
    // The old state is set aside before it is overwritten, since the comparison below needs both.
    const auto before = std::move(players_);
    const auto old_master = master_;
    const auto old_options = room_.options;
    const auto old_scene = room_scene_;
    in_room_ = true;
    room_ = {j.name, j.options};
    local_actor_ = j.local_actor;
    master_ = j.master;
    players_ = players_of(j, t.inactive);
    room_level_ = server_level_;
    // Laid on top before the comparison: `before` already has these changes, so the app is not
    // told of its own.
    for (const auto& [actor, changed] : pending_properties_)
        if (auto* p = find(actor))
            for (const auto& [k, v] : changed)
                p->properties[k] = v;
    pending_properties_.clear();
    // With 9 calls received and 12 counted by the server before the return, 3 were missed. It is
    // -1 when the ticket came from elsewhere and the number is unknown.
    const std::int64_t missed =
        rejoin_received_ >= 0 ? std::max<std::int64_t>(0, t.calls_before - rejoin_received_) : -1;
    // Takes over the server's count, so that calls reported as missed now are not missed again at
    // the next loss.
    calls_received_ = t.calls_before;
    ticket_ = RejoinTicket{url_, j.name, t.token, j.local_actor};
    grace_ms_ = t.grace_ms;
    rejoining_.reset();
    // Switched off before the callbacks, whose sends then go out directly, behind the emptied
    // outbox.
    reconnecting_ = false;
    // What waited goes first, before anything the callbacks below send.
    for (auto& frame : outbox_)
        send_now(std::move(frame));
    outbox_.clear();
    outbox_bytes_ = 0;
    // An app that rejoined by itself has no old picture of the room to correct, so on_rejoined()
    // alone tells it.
    if (kept) {
        for (const auto& old : before)
            if (!player(old.ref())) callbacks_.on_player_left(old);
        for (std::size_t i = 0; i < players_.size(); ++i) {
            // A copy, reached by index, because a callback may change the list.
            const auto p = players_[i];
            auto it = std::find_if(before.begin(), before.end(),
                                   [&](const Player& o) { return o.actor == p.actor; });
            if (it == before.end()) {
                callbacks_.on_player_entered(p);
                continue;
            }
            if (it->nickname != p.nickname) callbacks_.on_nickname_changed(p);
            Properties changed;
            // Collects new and altered keys: {a:1, b:2} turned into {a:1, b:3, c:4} reports b and
            // c. A key that vanished is not reported.
            for (const auto& [k, v] : p.properties) {
                auto was = it->properties.find(k);
                if (was == it->properties.end() || was->second != v) changed[k] = v;
            }
            if (!changed.empty()) callbacks_.on_player_properties_changed(p, changed);
            if (p.inactive && !it->inactive) callbacks_.on_player_inactive(p);
            if (!p.inactive && it->inactive) callbacks_.on_player_active(p);
        }
        if (master_ != old_master)
            if (const auto* m = player(master())) callbacks_.on_master_switched(*m);
        if (room_.options.open != old_options.open || room_.options.visible != old_options.visible)
            callbacks_.on_room_flags_changed(room_);
    }
    callbacks_.on_rejoined(missed);
    room_scene_ = j.scene;
    // After a reconnection the scene is still standing, so it is loaded only if the room moved on
    // meanwhile. A fresh rejoin loads any scene from 0 up; a negative index means there is none.
    if (j.scene >= 0 && (!kept || j.scene != old_scene)) {
        loading_ = true;
        callbacks_.on_scene_load(j.scene);
    }
}

void Client::lost(const std::string& reason) {
    // Set before the callback, so that what the app sends from it waits in the outbox.
    reconnecting_ = true;
    lost_reason_ = reason;
    const auto t = now();
    // The limit is this client's own reckoning of the server's grace, counted from when pump()
    // noticed the loss.
    reconnect_until_ = t + std::chrono::milliseconds(grace_ms_);
    retry_delay_ = settings_.retry_delay;
    next_try_ = t;
    callbacks_.on_reconnecting(reason);
    // The first try at once, unless the callback gave the place up.
    if (reconnecting_ && state_ == State::Disconnected) try_reconnect();
}

// Each try greets afresh at url_, the server last used, with the full level. ticket_ is copied,
// not moved, because later tries need it again.
void Client::try_reconnect() {
    purpose_ = Purpose::Rejoin;
    redirects_ = 0;
    rejoining_ = ticket_;
    rejoin_received_ = calls_received_;
    hello_level_ = wire::protocol_level;
    first_level_server_ = false;
    open_link();
}

// Waits double up to the maximum: with a delay of 500 ms and a maximum of 3000, they are 500,
// 1000, 2000, 3000, 3000.
void Client::retry_later(const std::string& reason) {
    next_try_ = now() + retry_delay_;
    retry_delay_ = std::min(retry_delay_ * 2, settings_.max_retry_delay);
    // The end comes as soon as the next try would be too late, without waiting for the limit: 1
    // second left and a delay of 2 means giving up now.
    if (next_try_ < reconnect_until_) return;
    give_up(ErrorCode::None, "the server could not be reached while it kept the place: " + reason);
}

void Client::rejoin_refused(ErrorCode code, const std::string& text) {
    if (reconnecting_) return give_up(code, text);
    // The app's own rejoin: the connection, if there is one, stays for it to use.
    rejoining_.reset();
    callbacks_.on_rejoin_failed(code, text);
}

// Drops what served the return alone. The room itself stays for the caller to report and reset.
void Client::end_reconnect() {
    reconnecting_ = false;
    outbox_.clear();
    outbox_bytes_ = 0;
    pending_properties_.clear();
    rejoining_.reset();
    ticket_.reset();
}

// Ends a reconnection for good. Its state is cleared first, so a callback that sends no longer
// fills the outbox.
void Client::give_up(ErrorCode code, const std::string& text) {
    end_reconnect();
    if (state_ != State::Disconnected) {
        // The last try's connection was never the app's: it goes unheard.
        ++link_gen_;
        with_link([](Link& link) { link.close(); });
        // Set by hand, because the close that would otherwise do it carries an older generation
        // and is dropped.
        state_ = State::Disconnected;
        awaiting_ = 0;
    }
    // Told while the old room can still be read; only then is it reset and reported as left.
    callbacks_.on_rejoin_failed(code, text);
    reset_room();
    callbacks_.on_left_room();
    // Names the reason of the first loss, not that of the last try, which on_rejoin_failed() has
    // just given.
    callbacks_.on_disconnected(DisconnectCause::ConnectionLost, lost_reason_);
}

namespace {
// Pumps a group of clients until nothing moves between them; false when the limit runs out first.
// A callback may send again at any point, so one quiet moment is not taken as the end.
bool settle_all(const std::vector<Client*>& clients, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Pumps until no client waits for an answer; adds up what was delivered.
    auto quiet = [&](std::size_t& delivered) {
        for (;;) {
            Client* waiting = nullptr;
            // Every client is pumped on each turn, not just the one waited for, since delivering
            // to one can make it send to another.
            for (auto* c : clients) {
                delivered += c->pump();
                if (!waiting && c->busy()) waiting = c;
            }
            if (!waiting) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Kept short because only one client is waited on, while events may meanwhile reach
            // the others.
            waiting->wait(std::chrono::milliseconds(2));
        }
    };
    for (;;) {
        std::size_t delivered = 0;
        if (!quiet(delivered)) return false;
        // Two rounds of barriers: the first passes every room the messages sent so far, the
        // second every client the messages those rooms handed on.
        for (int round = 0; round < 2; ++round) {
            for (auto* c : clients)
                c->sync();
            if (!quiet(delivered)) return false;
        }
        // Only a whole pass with both barrier rounds and no delivery ends it. If even one event
        // came, its handler may have sent something, and another pass follows.
        if (delivered == 0) return true;
    }
}
} // namespace

bool settle(std::initializer_list<Client*> clients, std::chrono::milliseconds limit) {
    return settle_all(std::vector<Client*>(clients), limit);
}

bool settle(const std::vector<Client*>& clients, std::chrono::milliseconds limit) {
    return settle_all(clients, limit);
}

} // namespace net
