// The place of an online game that a restart left behind: offered on the main page while the
// room still keeps it, taken back on a new connection, and the game scene started there.
#include "menu/menue.hpp"

#include "engine/ui_layout.hpp"
#include "settings/keys.hpp"

#include <chrono>
#include <cstdlib>

namespace {
void Activate(engine::GameObject* o, bool on) {
    if (o) o->set_active(on);
}
// Two buttons in one row of the main page, each half as wide, or one as wide as the row.
void Place(engine::GameObject* o, float x, float w) {
    if (!o) return;
    if (auto* r = o->get<engine::RectTransform>()) {
        r->offset.x = x;
        r->size.x = w;
    }
}
std::int64_t UnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace

void menue::ShowRejoinOffer() {
    namespace k = settings::keys;
    auto& store = Store();
    const bool kept =
        Online && !settings::read(store, k::RejoinToken).empty() &&
        std::strtoll(settings::read(store, k::RejoinUntil).c_str(), nullptr, 10) > UnixSeconds();
    if (!kept && !settings::read(store, k::RejoinToken).empty())
        settings::forget_rejoin_place(Store());
    if (RejoinGameText) RejoinGameText->text = Tx(OnlineTexts.RejoinGame);
    Activate(RejoinGameB, kept);
    const bool both = kept && ResumGameB && ResumGameB->active_self();
    Place(ResumGameB, both ? 426 : 518, both ? 176 : 360);
    Place(RejoinGameB, both ? 610 : 518, both ? 176 : 360);
}

void menue::RejoinGame() {
    if (!Online || rejoining_) return;
    namespace k = settings::keys;
    auto& store = Store();
    net::RejoinTicket ticket;
    ticket.server_url = settings::read(store, k::RejoinServer);
    ticket.room = settings::read(store, k::RejoinRoom);
    ticket.actor = settings::read(store, k::RejoinActor);
    ticket.token = settings::read(store, k::RejoinToken);
    net::Settings where = Online->settings();
    if (!ticket.server_url.empty()) where.server_url = ticket.server_url;
    auto& client = Online->client();
    if (client.connected()) client.disconnect();
    Activate(Verbindet, true);
    rejoining_ = client.rejoin(where, GameVersion, std::move(ticket));
    if (!rejoining_) on_rejoin_failed(net::ErrorCode::NotAllowed, "no connection started");
}

void menue::on_rejoined(std::int64_t /*missed*/) {
    if (!rejoining_) return;
    rejoining_ = false;
    auto& client = Online->client();
    // The master's table for this peer, and whatever comes after it, wait for the game scene.
    client.hold_calls_for_view(TableViewId);
    client.hold_calls_for_view(PlayerViewId);
    auto& store = Store();
    settings::write(store, settings::keys::ONLINEGAme, "1");
    settings::write(store, settings::keys::RejoinStart, "1");
    Engine().log().info("the place in room {:?} is back: on to the game", client.room().name);
    Engine().load_scene(GameSceneIndex);
}

void menue::on_rejoin_failed(net::ErrorCode /*code*/, const std::string& text) {
    if (!rejoining_) return;
    rejoining_ = false;
    Engine().log().warning("the kept place could not be taken back: {}", text);
    settings::forget_rejoin_place(Store());
    Activate(RejoinGameB, false);
    ShowOnlineMessage(OnlineTexts.RejoinFailed, false);
}
