// The first steps of online play that need no networking service: the connecting overlay and the
// fields of the online page. Connecting itself comes with the networking client.
#include "menu/menue.hpp"

#include "menu/utf16.hpp"
#include "settings/keys.hpp"

namespace {
// Nicknames and room names need at least three characters.
constexpr std::size_t kMinNameLength = 3;

bool LongEnough(const engine::InputField* field) {
    return field && menu_text::Utf16Length(field->text) >= kMinNameLength;
}
} // namespace

void menue::PlayMultiplayer() {
    if (Verbindet) Verbindet->set_active(true);
    if (!Engine().platform().network_available()) return;
    TimerTime = std::chrono::seconds(10);
    // No networking client in this build: the overlay stays until the back key, as without a
    // network.
    Engine().log().info("online play is not available in this build");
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
    const float s = Check ? 1.0f : 0.0f;
    if (PrivateobbyOptions) PrivateobbyOptions->transform().set_local_scale({s, s, s});
}

void menue::UpdateSearchButton() {
    if (!SearchGame) return;
    const bool privateRoom = PrivateLobbyToggel && PrivateLobbyToggel->is_on;
    SearchGame->set_active(LongEnough(NickNameField) &&
                           (!privateRoom || LongEnough(RoomNameField)));
}
