#pragma once

#include "net/types.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

class Connector;
class Link;
class NetworkView;
namespace detail {
class Sockets;
}
namespace wire {
struct JoinedRoom;
struct Redirect;
struct RoomTicket;
enum class Kind : std::uint8_t;
} // namespace wire

// How to reach the service. The app passes its stored server address.
struct Settings {
    std::string server_url = "ws://127.0.0.1:27031";
    std::chrono::milliseconds connect_timeout{5000};
    std::chrono::milliseconds heartbeat{20000};
    std::string ca_file; // for wss://: trust this certificate file instead of the system's
    // Set: the links come from here, on the client's own thread, and no socket thread is
    // started; `server_url` is then only a name.
    std::shared_ptr<Connector> connector;
    // When the connection is lost in a room whose server keeps the place (the client holds a
    // ticket): on_reconnecting() at once, then new connections that ask for the place back, the
    // first at once, the next after `retry_delay`, doubling up to `max_retry_delay`, for as long
    // as the server keeps the place. Off: the loss is reported at once (on_left_room(),
    // on_disconnected()) and rejoin() is the app's to call.
    bool reconnect = true;
    std::chrono::milliseconds retry_delay{500};
    std::chrono::milliseconds max_retry_delay{5000};
    // What the waits between the retries read (pump() looks): empty, the steady clock. A
    // harness with virtual time gives its own.
    std::function<std::chrono::milliseconds()> clock;
};

struct Player {
    std::int32_t actor = 0;
    std::string nickname;
    Properties properties;
    bool is_local = false;
    // His connection was lost and the room keeps his place: he is still in the room, and the
    // calls to him wait for his return.
    bool inactive = false;
    PlayerRef ref() const { return {actor}; }
    // The property's value, or an empty text when the player has none.
    std::string property(std::string_view key) const;
};

struct RoomInfo {
    std::string name;
    RoomOptions options;
};

// What takes a place in a room back on a new connection: given by a server that keeps places,
// on joining the room. Good for one rejoin: the rejoin gives a new one.
struct RejoinTicket {
    // The server that holds the place: the Settings::server_url the place was taken with, or the
    // node the client was sent on to (see connected()).
    std::string server_url;
    std::string room;
    std::string token;
    std::int32_t actor = 0;
    bool operator==(const RejoinTicket&) const = default;
};

struct RpcCall {
    PlayerRef sender;
    std::int32_t view = 0;
    std::string name;
    Params params;
};

enum class DisconnectCause {
    ClientRequest,  // disconnect() was called
    ServerClosed,   // the server ended the connection (see on_error for why, when it said)
    ConnectionLost, // the network or the server went away (in a room whose server keeps the
                    // place: once the client has given up taking it back, see on_reconnecting)
};

// The service's callbacks, all on the thread that calls Client::pump().
class Callbacks {
public:
    virtual ~Callbacks() = default;
    virtual void on_connected() {}
    virtual void on_connection_failed(const std::string& /*reason*/) {}
    virtual void on_disconnected(DisconnectCause /*cause*/, const std::string& /*reason*/) {}
    virtual void on_joined_lobby() {}
    virtual void on_left_lobby() {}
    virtual void on_join_random_failed(ErrorCode /*code*/, const std::string& /*text*/) {}
    virtual void on_create_room_failed(ErrorCode /*code*/, const std::string& /*text*/) {}
    virtual void on_join_room_failed(ErrorCode /*code*/, const std::string& /*text*/) {}
    virtual void on_joined_room() {}
    virtual void on_left_room() {}
    virtual void on_player_entered(const Player& /*player*/) {}
    virtual void on_player_left(const Player& /*player*/) {}
    virtual void on_master_switched(const Player& /*new_master*/) {}
    virtual void on_player_properties_changed(const Player& /*player*/,
                                              const Properties& /*changed*/) {}
    virtual void on_nickname_changed(const Player& /*player*/) {}
    virtual void on_room_flags_changed(const RoomInfo& /*room*/) {}
    // A remote call that no network view took.
    virtual void on_rpc(const RpcCall& /*call*/) {}
    // The app loads scene `index` now and calls Client::scene_loaded() when it is ready;
    // until then the client holds every further message.
    virtual void on_scene_load(int /*index*/) {}
    // The server refused something or, just before it closes the connection, says why.
    virtual void on_error(ErrorCode /*code*/, const std::string& /*text*/) {}
    // Another player's connection was lost and the room keeps his place: he stays in players()
    // (Player::inactive) until he is back (on_player_active) or his place is given up
    // (on_player_left).
    virtual void on_player_inactive(const Player& /*player*/) {}
    virtual void on_player_active(const Player& /*player*/) {}
    // This client lost its connection in a room and asks for its place back (Settings::
    // reconnect): in_room() and players() stay as they were, calls and property changes wait to
    // be sent, connected() is false. Then on_rejoined(), or on_rejoin_failed(), on_left_room()
    // and on_disconnected(ConnectionLost).
    virtual void on_reconnecting(const std::string& /*reason*/) {}
    // The place is taken back: after on_reconnecting(), or for rejoin(). The room's state is in
    // place (players(), master()); what changed meanwhile has been told by the callbacks for it
    // just before (players left, entered, inactive or active, properties, the master); the calls
    // kept for this player come next, in order. `missed_calls`: calls the lost connection did not
    // deliver and the server no longer had, after which the game must catch up from the room's
    // state (0: nothing lost; -1: not known, for a ticket this client did not take itself).
    virtual void on_rejoined(std::int64_t /*missed_calls*/) {}
    // The place could not be taken back: the server refused (RejoinRefused: given up, or the
    // ticket is wrong or used; the connection stays open, connected() says so), or no connection
    // could be made (ErrorCode::None, the reason in `text`).
    virtual void on_rejoin_failed(ErrorCode /*code*/, const std::string& /*text*/) {}
};

// The networking service client. Its socket work runs on a thread of its own (in a web page, in
// the browser between two frames); everything the server sends is delivered by pump() on the
// caller's thread, so game code needs no locks. Every method is for that one thread.
class Client {
public:
    explicit Client(Callbacks& callbacks);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Returns false (and does nothing) unless disconnected or the address is not ws:// or wss://.
    bool connect(const Settings& settings, std::string version);
    // Gives the place up while reconnecting (on_left_room(), on_disconnected(ClientRequest)).
    void disconnect();

    // The ticket to this client's place in its room, from the join on (none from a server that
    // keeps no places); kept when the connection is lost, dropped when the place is left. An app
    // may store it to rejoin after a restart.
    const std::optional<RejoinTicket>& rejoin_ticket() const { return ticket_; }
    // How long the server keeps this room's places after a lost connection; 0: it keeps none.
    std::chrono::milliseconds rejoin_grace() const { return std::chrono::milliseconds(grace_ms_); }
    // Connects like connect() and asks for the ticket's place back instead: on_rejoined() or
    // on_rejoin_failed(); on_connected() is not called. The settings should reach the ticket's
    // server_url. Returns false as connect() does.
    bool rejoin(const Settings& settings, std::string version, RejoinTicket ticket);
    // Between on_reconnecting() and its outcome.
    bool reconnecting() const { return reconnecting_; }

    void join_lobby();
    void leave_lobby();
    void join_random_room();
    void create_room(std::string name, RoomOptions options); // empty name: the server names it
    void join_room(std::string name);
    void join_or_create_room(std::string name, RoomOptions options);
    void leave_room();

    void set_nickname(std::string nickname);
    // A player may change his own properties, the master anybody's. Applied here at once; the
    // others see them after the server's echo, which also calls on_player_properties_changed.
    bool set_player_properties(PlayerRef player, Properties changed);
    bool set_local_properties(Properties changed) {
        return set_player_properties(local_player(), std::move(changed));
    }

    void close_room() { set_room_flags(false, room_.options.visible); }
    void set_room_open(bool open) { set_room_flags(open, room_.options.visible); }
    void set_room_visible(bool visible) { set_room_flags(room_.options.open, visible); }

    // Loads a scene through the service: on_scene_load here, and on every peer of the room
    // when this client is the master.
    void load_scene(int index);
    void scene_loaded();
    bool loading_scene() const { return loading_; }

    // Target::All runs the sender's own handler (the view's, or on_rpc when no view takes it)
    // inside this call, stamped with the local player, and goes to the server as Target::Others,
    // so every other peer still gets it in this sender's order. Only while this client holds
    // what arrives for a scene load (load_scene() up to scene_loaded()) does its own part wait
    // too, behind the load, so that it reaches the new scene's views. Target::Player names
    // nobody: rpc() sends nothing for it (see rpc_to). Outside a room nothing is sent or run;
    // while reconnecting the call waits to be sent (the own part of Target::All runs at once).
    void rpc(std::string_view name, Target target, Params params = {}, std::int32_t view = 0);
    // A call to one player of the room (Target::Player), e.g. the master's whole table for a
    // player who has just taken his place back. The server hands it to him alone, stamped with
    // this client as its sender; while his place waits (Player::inactive) it is kept for him
    // like every call to him, and reaches him after his rejoin in order with them.
    // To the local player it is never sent: only his own handler runs (the view's, or on_rpc),
    // as Target::All's own part does: inside this call, or behind a scene load that holds what
    // arrives. While reconnecting a call to another player waits to be sent with the rest; one
    // to the local player runs at once.
    // Returns false and does nothing: outside a room; for an empty player or one not in
    // players(); when the server that holds this client's place has not said it speaks the
    // protocol's second level (Welcome::level), for the local player too, so that a game learns
    // it the same way whomever it sends to and can send the call another way; while
    // reconnecting, when the calls waiting to be sent are at the client's bound (1,000 or
    // 256 KiB). A player who leaves before the server hands the call on gets nothing: the
    // server refuses it to this client, heard as on_error(InvalidValue, "remote call: ...").
    bool rpc_to(std::string_view name, PlayerRef to, Params params = {}, std::int32_t view = 0);

    // Calls for view `view_id` that arrive while no NetworkView of that id exists here (a scene
    // not built yet) are held, not handed to on_rpc: from the first such call on, pump() holds
    // it and everything that arrives after it (calls, properties, players coming and going, in
    // arrival order) until a view of that id is constructed; the pump() after that delivers them
    // in order. Barrier answers and scene loads pass the hold (a scene load is what builds the
    // missing view). When the room is left or the connection ends, the held messages are
    // delivered in order (a call whose view is still missing then goes to on_rpc) and the
    // left-room and disconnect callbacks after them. The registration lasts until
    // stop_holding_calls_for_view(), which also lets go of what it holds at the next pump().
    void hold_calls_for_view(std::int32_t view_id);
    void stop_holding_calls_for_view(std::int32_t view_id);
    // Messages are held because a call's view does not exist yet.
    bool holding() const;

    // False while reconnecting, though a try's connection may be up. Several nodes may share the
    // rooms: a join whose room lives on another node is sent there (a redirect), and the client
    // connects to that node and asks again, the old connection closed, unheard by the app: it
    // stays connected() meanwhile, and what it sends then follows the request. When that node
    // cannot be reached, the client goes back to the first one and the request fails
    // (RoomElsewhere).
    bool connected() const {
        return (state_ == State::Connected || redirecting_) && !reconnecting_;
    }
    bool in_lobby() const { return in_lobby_; }
    bool in_room() const { return in_room_; }
    const RoomInfo& room() const { return room_; }
    const std::vector<Player>& players() const { return players_; } // join order
    const Player* player(PlayerRef ref) const;
    PlayerRef local_player() const { return {local_actor_}; }
    PlayerRef master() const { return {master_}; }
    bool is_master() const { return in_room_ && master_ == local_actor_; }
    const std::string& nickname() const { return nickname_; }

    // Delivers what has arrived; returns how many messages it delivered.
    std::size_t pump();
    // Waits until something arrives or the time is up; true when something is ready.
    bool wait(std::chrono::milliseconds timeout);
    // A request waits for its answer, or something arrived that pump() has not delivered,
    // held for a scene load included. Messages held for a view that does not exist yet (see
    // hold_calls_for_view) do not count: a peer whose scene is not built yet must not keep
    // settle() from returning.
    bool busy() const;
    // Sends a barrier: its answer comes after everything the server has already sent this
    // client, and inside a room after everything the room has handed on. See settle().
    void sync();

private:
    friend class NetworkView;
    struct Inbox;
    struct Event;
    enum class State { Disconnected, Connecting, Connected, Disconnecting };

    enum class Purpose { Connect, Rejoin };

    bool start(const Settings& settings, std::string version, Purpose purpose);
    void open_link();
    // In-room messages wait while reconnecting; send_now() never does. False: dropped (not
    // connected, or more waits than is kept).
    bool send(std::string frame);
    bool send_now(std::string frame);
    // The sender's own part of a call: at once, or behind a scene load.
    void run_own(std::int32_t view, std::string_view name, Params params);
    bool may_send_in_room() const { return in_room_ && (connected() || reconnecting_); }
    std::chrono::milliseconds now() const;
    void lost(const std::string& reason);
    void try_reconnect();
    void retry_later(const std::string& reason);
    void rejoin_refused(ErrorCode code, const std::string& text);
    void end_reconnect();
    void give_up(ErrorCode code, const std::string& text);
    // A matchmaking request: sent, and kept to be asked again after a redirect.
    void request(std::string frame);
    void follow(const wire::Redirect& redirect);
    void request_failed(wire::Kind op, ErrorCode code, const std::string& text);
    void joined_room(wire::JoinedRoom& j, const wire::RoomTicket* ticket);
    void rejoined(wire::JoinedRoom& j, const wire::RoomTicket& ticket);
    void set_room_flags(bool open, bool visible);
    void deliver(Event& event);
    std::optional<Event> next_event();
    void dispatch(const RpcCall& call);
    bool has_view(std::int32_t id) const;
    bool held_for_missing_view() const;
    std::int32_t held_view_of(const Event& event) const;
    void reset_room();
    Player* find(std::int32_t actor);

    void with_link(std::function<void(Link&)> job);

    Callbacks& callbacks_;
    std::shared_ptr<Inbox> inbox_;
    std::unique_ptr<detail::Sockets> sockets_; // made at the first socket connect
    std::shared_ptr<Link> direct_;             // a connector's link, used on this thread

    State state_ = State::Disconnected;
    Settings settings_;   // of the last connect() or rejoin(), for the reconnection
    std::string url_;     // the node the connection goes to: the settings', or one sent on to
    std::string request_; // the last matchmaking request, asked again after a redirect
    int redirects_ = 0;   // followed for it
    bool redirecting_ = false;
    wire::Kind redirect_op_{};
    std::optional<std::string> redirect_failure_; // why the node sent on to was not reached
    Purpose purpose_ = Purpose::Connect;
    std::int32_t hello_level_ = 0;    // the level the greeting names; 0 after a first-level server
    bool first_level_server_ = false; // it refused the greeting with a level
    std::int32_t server_level_ = 0;
    std::int32_t room_level_ = 0; // of the server that holds this client's place in its room
    std::uint32_t link_gen_ = 0;  // the connection under way; events of older ones are dropped
    std::optional<RejoinTicket> ticket_;
    std::optional<RejoinTicket> rejoining_; // the ticket the connection under way asks with
    std::int64_t rejoin_received_ = -1;     // the calls it said it had
    std::int64_t calls_received_ = 0;       // in this place, counted as the server counts them
    std::int32_t grace_ms_ = 0;
    bool place_taken_ = false; // taken back on another connection: not this one's to retry
    bool reconnecting_ = false;
    std::string lost_reason_;
    std::chrono::milliseconds reconnect_until_{0};
    std::chrono::milliseconds next_try_{0};
    std::chrono::milliseconds retry_delay_{0};
    std::deque<std::string> outbox_; // in-room messages waiting for the place to be back
    std::size_t outbox_bytes_ = 0;
    std::vector<std::pair<std::int32_t, Properties>> pending_properties_; // among them
    std::shared_ptr<wire::RoomTicket> ticket_message_; // until the JoinedRoom after it
    std::int32_t room_scene_ = -1; // the room's scene as this client last heard it
    std::string version_;
    std::string nickname_;
    bool in_lobby_ = false;
    bool in_room_ = false;
    bool loading_ = false;
    RoomInfo room_;
    std::vector<Player> players_;
    std::int32_t local_actor_ = 0;
    std::int32_t master_ = 0;
    int awaiting_ = 0; // requests sent whose answer has not come
    std::int32_t next_ping_ = 1;
    std::vector<std::pair<std::int32_t, NetworkView*>> views_;
    int scenes_queued_ = 0;              // load_scene() calls pump() has not delivered yet
    std::vector<std::int32_t> hold_ids_; // views whose calls wait for the view
    std::int32_t waiting_for_ = 0;       // the view the hold waits for; 0: no hold
};

// Pumps several clients until none of them has anything in flight: every request answered,
// every message that any of them sent delivered to its room. For tests and tools that step
// peers together. Returns false when `limit` passed first.
bool settle(std::initializer_list<Client*> clients,
            std::chrono::milliseconds limit = std::chrono::seconds(5));
bool settle(const std::vector<Client*>& clients,
            std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace net
