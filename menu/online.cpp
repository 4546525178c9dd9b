// Online play up to the waiting room: connecting, the lobby, the online page's fields and
// searches, leaving again, and what the user is told when the service fails.
#include "menu/menue.hpp"

#include "menu/utf16.hpp"
#include "settings/keys.hpp"

namespace {
using engine::GameObject;

// Nicknames and room names need at least three characters.
constexpr std::size_t kMinNameLength = 3;

void Activate(GameObject* o, bool on) {
    if (o) o->set_active(on);
}
void Scale(GameObject* o, float s) {
    if (o) o->transform().set_local_scale({s, s, s});
}

bool LongEnough(const engine::InputField* field) {
    return field && menu_text::Utf16Length(field->text) >= kMinNameLength;
}
} // namespace

void menue::StartOnline() {
    if (!Online || View) return;
    listening_ = Online->listen(*this);
    View = std::make_unique<net::NetworkView>(Online->client(), MenuViewId);
    View->bind("CheckOtherRoundEnd", [this](const net::RpcCall&) { CheckOtherRoundEnd(); });
    View->bind("SetTimerTime", [this](const net::RpcCall&) { SetTimerTime(); });
    View->bind("SetResultText", [this](const net::RpcCall& call) {
        const std::string* text =
            call.params.empty() ? nullptr : std::get_if<std::string>(&call.params.front());
        if (text) SetResultText(*text);
    });
    // A game left without leaving its room: the menu cannot wait in it, so it leaves, and the
    // left-room callback starts the menu afresh.
    if (Online->client().in_room()) Online->client().leave_room();
}

void menue::PlayMultiplayer() {
    Activate(Verbindet, true);
    if (!Engine().platform().network_available()) return;
    TimerTime = std::chrono::seconds(10);
    if (!Online) {
        // A build without the networking service: the overlay stays until the back key, as
        // without a network.
        Engine().log().info("online play is not available in this build");
        return;
    }
    auto& client = Online->client();
    leaving_ = false;
    if (client.connected()) {
        // Still connected from an earlier visit: the lobby is there or is joined now.
        if (client.in_lobby())
            on_joined_lobby();
        else
            client.join_lobby();
        return;
    }
    connecting_ = client.connect(Online->settings(), GameVersion);
    if (!connecting_) {
        Engine().log().warning("cannot connect to {:?}", Online->settings().server_url);
        on_connection_failed("no connection started");
    }
}

void menue::NickNamechange() {
    if (NickNameField) settings::write(Store(), settings::keys::NICKNAME, NickNameField->text);
    UpdateSearchButton();
}

void menue::RoomnameChange() {
    if (RoomNameField) settings::write(Store(), settings::keys::ROOMNAME, RoomNameField->text);
    UpdateSearchButton();
}

void menue::PrivateLobbyToggelChange(bool Check) {
    RoomnameChange();
    Scale(PrivateobbyOptions, Check ? 1.0f : 0.0f);
}

bool menue::SearchAllowed() const {
    const bool privateRoom = PrivateLobbyToggel && PrivateLobbyToggel->is_on;
    return LongEnough(NickNameField) && (!privateRoom || LongEnough(RoomNameField));
}

void menue::UpdateSearchButton() {
    if (SearchGame) SearchGame->set_active(SearchAllowed());
}

void menue::PlaywithoutFill() {
    // A tap that reaches the button however it is hidden still obeys the rule.
    if (!Online || !SearchAllowed() || joining_) return;
    auto& client = Online->client();
    if (!client.connected() || client.in_room()) return;
    auto& store = Store();
    client.set_nickname(NickNameField ? NickNameField->text : std::string());
    joining_ = true;
    if (PrivateLobbyToggel && PrivateLobbyToggel->is_on) {
        const bool fill = FillWithKIToggel && FillWithKIToggel->is_on;
        settings::write(store, settings::keys::FILLwithKI, fill ? "1" : "0");
        Activate(FillWithKIText, fill);
        const std::string name =
            (RoomNameField ? RoomNameField->text : std::string()) + (fill ? "YES" : "NO");
        client.join_or_create_room(name,
                                   {.max_players = MaxRoomPlayers, .open = true, .visible = false});
        return;
    }
    settings::write(store, settings::keys::FILLwithKI, "0");
    Activate(FillWithKIText, false);
    client.join_random_room();
}

void menue::LeaveOnline() {
    Activate(Verbindet, false);
    if (!Online) return;
    auto& client = Online->client();
    if (!connecting_ && !client.in_lobby() && !client.in_room()) return;
    StopWaitingRoom();
    leaving_ = true;
    connecting_ = false;
    joining_ = false;
    client.disconnect();
    TimerTime = std::chrono::seconds(10);
}

void menue::StopWaitingRoom() {
    starttimerstarted = false;
    WaitingInRoom = false;
    if (StartInText) StartInText->text.clear();
}

bool menue::OnOnlinePages() const {
    for (const GameObject* page : {Multiplayer, WaitRoom, Verbindet})
        if (page && page->active_self()) return true;
    return false;
}

void menue::ShowOnlineMessage(const texts::Text& message, bool onlinePage) {
    Activate(Verbindet, false);
    Activate(WaitRoom, false);
    if (onlinePage) {
        Activate(Multiplayer, true);
    } else {
        Activate(Multiplayer, false);
        Scale(Main, ShownScale);
        Scale(Settings, 0);
    }
    if (ErrorText) ErrorText->text = Tx(message);
    Scale(Error, 1);
}

void menue::ShowGameNotice() {
    // Why the last online game ended early, told once on the way back from the table.
    const std::string notice = settings::read(Store(), settings::keys::OnlineNotice);
    if (notice.empty()) return;
    settings::write(Store(), settings::keys::OnlineNotice, "");
    ShowOnlineMessage(
        notice == "ConnectionLost" ? OnlineTexts.ConnectionLost : OnlineTexts.LeftGameRoom, false);
}

// --- the service's callbacks -----------------------------------------------------------------

void menue::on_connected() {
    connecting_ = false;
    Online->client().join_lobby();
}

void menue::on_connection_failed(const std::string& reason) {
    connecting_ = false;
    Engine().log().warning("no connection to the server: {}", reason);
    Activate(Verbindet, false);
    if (ErrorText) ErrorText->text = Tx(languageData->NoInternetConnection);
    Scale(Error, 1);
}

void menue::on_disconnected(net::DisconnectCause cause, const std::string& reason) {
    connecting_ = false;
    joining_ = false;
    const bool asked = leaving_ || cause == net::DisconnectCause::ClientRequest;
    leaving_ = false;
    if (asked) return;
    Engine().log().warning("the connection to the server ended: {}", reason);
    const bool shown = OnOnlinePages() || WaitingInRoom;
    StopWaitingRoom();
    TimerTime = std::chrono::seconds(10);
    // Without a connection the online page has nothing to offer: back to the main page.
    if (shown) ShowOnlineMessage(OnlineTexts.ConnectionLost, false);
}

void menue::on_joined_lobby() {
    Activate(Verbindet, false);
    Scale(Error, 0);
    Scale(Main, 0);
    Activate(Multiplayer, true);
    if (FillWithKIToggel) FillWithKIToggel->set(false);
    if (PrivateLobbyToggel) PrivateLobbyToggel->set(false);
    Scale(PrivateobbyOptions, 0);
}

void menue::on_join_random_failed(net::ErrorCode code, const std::string& text) {
    Engine().log().info("no random room to join ({}: {}): creating one", net::to_string(code),
                        text);
    Online->client().create_room({},
                                 {.max_players = MaxRoomPlayers, .open = true, .visible = true});
}

void menue::on_create_room_failed(net::ErrorCode code, const std::string& text) {
    joining_ = false;
    Engine().log().warning("creating a room failed: {}: {}", net::to_string(code), text);
    ShowOnlineMessage(code == net::ErrorCode::DirectoryDown ? OnlineTexts.RoomsUnavailable
                                                            : OnlineTexts.RoomNotJoined,
                      true);
}

void menue::on_join_room_failed(net::ErrorCode code, const std::string& text) {
    joining_ = false;
    Engine().log().warning("joining the room failed: {}: {}", net::to_string(code), text);
    switch (code) {
    case net::ErrorCode::RoomFull:
        return ShowOnlineMessage(OnlineTexts.RoomFull, true);
    case net::ErrorCode::RoomClosed:
        return ShowOnlineMessage(OnlineTexts.RoomClosed, true);
    case net::ErrorCode::RoomNotFound:
        return ShowOnlineMessage(OnlineTexts.RoomGone, true);
    case net::ErrorCode::DirectoryDown:
        return ShowOnlineMessage(OnlineTexts.RoomsUnavailable, true);
    default:
        return ShowOnlineMessage(OnlineTexts.RoomNotJoined, true);
    }
}

void menue::on_left_room() {
    joining_ = false;
    if (!Online->client().connected() && !leaving_) {
        // The connection went: the menu stays, and the disconnect that follows tells the user.
        StopWaitingRoom();
        return;
    }
    Engine().load_scene(MenuSceneIndex);
    Online->client().leave_lobby();
}

void menue::on_error(net::ErrorCode code, const std::string& text) {
    // A refusal the menu cannot mend; when the server closes the connection after it, the
    // disconnect tells the user.
    Engine().log().warning("the server refused: {}: {}", net::to_string(code), text);
}
