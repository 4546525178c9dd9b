/*
 * Keeps one network client alive and relays what it reports to a listener that can be swapped at
 * run time. The session hands itself to the client as its Callbacks, and each override passes its
 * arguments on through to_listener(), which drops the call when nobody is registered. Registration
 * is held by a Listening guard that points back to the session, so a guard must not outlive it. A
 * callback added to Callbacks needs an override here as well, or it stops at the session.
 */
#pragma once

#include "net/client.hpp"

namespace net {

// One client for the life of an app whose screens come and go: the service's callbacks go to
// whichever listener is registered now (the screen showing), and nowhere while none is.
class Session final : public Callbacks {
public:
    explicit Session(Settings settings = {}) : settings_(std::move(settings)) {}
    // client_ is built with a reference to this very object and guards keep its address, so a
    // session can be neither copied nor moved.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Client& client() { return client_; }
    const Client& client() const { return client_; }
    // Where connect() goes: the app's stored address, or the one given for this run.
    const Settings& settings() const { return settings_; }
    // Replaces the stored copy only; client_ is not touched by this.
    void set_settings(Settings settings) { settings_ = std::move(settings); }

    // Registers a listener for as long as the returned guard lives.
    class Listening {
    public:
        Listening() = default;
        // Takes over from whoever is registered, without telling them. There is one slot, not a
        // stack: when this guard goes, the former listener does not come back.
        Listening(Session& s, Callbacks& l) : session_(&s), listener_(&l) { s.listener_ = &l; }
        // The source forgets its session, so its destructor unregisters nothing and the
        // registration lives on in the new guard.
        Listening(Listening&& o) noexcept : session_(o.session_), listener_(o.listener_) {
            o.session_ = nullptr;
        }
        Listening& operator=(Listening&& o) noexcept {
            if (this != &o) {
                // Gives up the old registration first. In `guard = session.listen(b)` the
                // temporary has already put b in the slot, so reset() finds b there instead of the
                // old listener and leaves it registered.
                reset();
                session_ = o.session_;
                listener_ = o.listener_;
                o.session_ = nullptr;
            }
            return *this;
        }
        ~Listening() { reset(); }
        void reset() {
            // Clears the slot only if it still holds this guard's listener; a guard replaced by a
            // later one must not silence its successor. Calling reset() twice is harmless, as
            // session_ is null after the first.
            if (session_ && session_->listener_ == listener_) session_->listener_ = nullptr;
            session_ = nullptr;
        }

    private:
        Session* session_ = nullptr;
        Callbacks* listener_ = nullptr;
    };
    [[nodiscard]] Listening listen(Callbacks& listener) { return Listening(*this, listener); }
    Callbacks* listener() const { return listener_; }

private:
    // Calls `f` at once, on the caller's thread, or not at all. Since `f` is done before this
    // returns, the overrides below can capture their arguments by reference. Events that come
    // while no listener is set are lost, not kept for the next one.
    template <class F> void to_listener(F&& f) {
        if (listener_) f(*listener_);
    }
    void on_connected() override {
        to_listener([](Callbacks& l) { l.on_connected(); });
    }
    void on_connection_failed(const std::string& r) override {
        to_listener([&](Callbacks& l) { l.on_connection_failed(r); });
    }
    void on_disconnected(DisconnectCause c, const std::string& r) override {
        to_listener([&](Callbacks& l) { l.on_disconnected(c, r); });
    }
    void on_joined_lobby() override {
        to_listener([](Callbacks& l) { l.on_joined_lobby(); });
    }
    void on_left_lobby() override {
        to_listener([](Callbacks& l) { l.on_left_lobby(); });
    }
    void on_join_random_failed(ErrorCode c, const std::string& t) override {
        to_listener([&](Callbacks& l) { l.on_join_random_failed(c, t); });
    }
    void on_create_room_failed(ErrorCode c, const std::string& t) override {
        to_listener([&](Callbacks& l) { l.on_create_room_failed(c, t); });
    }
    void on_join_room_failed(ErrorCode c, const std::string& t) override {
        to_listener([&](Callbacks& l) { l.on_join_room_failed(c, t); });
    }
    void on_joined_room() override {
        to_listener([](Callbacks& l) { l.on_joined_room(); });
    }
    void on_left_room() override {
        to_listener([](Callbacks& l) { l.on_left_room(); });
    }
    void on_player_entered(const Player& p) override {
        to_listener([&](Callbacks& l) { l.on_player_entered(p); });
    }
    void on_player_left(const Player& p) override {
        to_listener([&](Callbacks& l) { l.on_player_left(p); });
    }
    void on_master_switched(const Player& p) override {
        to_listener([&](Callbacks& l) { l.on_master_switched(p); });
    }
    void on_player_properties_changed(const Player& p, const Properties& c) override {
        to_listener([&](Callbacks& l) { l.on_player_properties_changed(p, c); });
    }
    void on_nickname_changed(const Player& p) override {
        to_listener([&](Callbacks& l) { l.on_nickname_changed(p); });
    }
    void on_room_flags_changed(const RoomInfo& r) override {
        to_listener([&](Callbacks& l) { l.on_room_flags_changed(r); });
    }
    void on_rpc(const RpcCall& c) override {
        to_listener([&](Callbacks& l) { l.on_rpc(c); });
    }
    void on_scene_load(int i) override {
        to_listener([&](Callbacks& l) { l.on_scene_load(i); });
    }
    void on_error(ErrorCode c, const std::string& t) override {
        to_listener([&](Callbacks& l) { l.on_error(c, t); });
    }
    void on_player_inactive(const Player& p) override {
        to_listener([&](Callbacks& l) { l.on_player_inactive(p); });
    }
    void on_player_active(const Player& p) override {
        to_listener([&](Callbacks& l) { l.on_player_active(p); });
    }
    void on_reconnecting(const std::string& r) override {
        to_listener([&](Callbacks& l) { l.on_reconnecting(r); });
    }
    void on_rejoined(std::int64_t missed) override {
        to_listener([&](Callbacks& l) { l.on_rejoined(missed); });
    }
    void on_rejoin_failed(ErrorCode c, const std::string& t) override {
        to_listener([&](Callbacks& l) { l.on_rejoin_failed(c, t); });
    }

    Settings settings_;
    Callbacks* listener_ = nullptr;
    Client client_{*this}; // last: it calls back into the members above until it is gone
};

} // namespace net
