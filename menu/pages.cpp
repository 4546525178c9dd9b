// The main page, the two options pages, the rules, the legal notes, the consent page, the news
// page and the quit dialog.
#include "menu/menue.hpp"

#include "services/Analytics.hpp"
#include "settings/keys.hpp"
#include "texts/phrases.hpp"

#include <cmath>
#include <exception>

namespace {
using engine::GameObject;

void Activate(GameObject* o, bool on) {
    if (o) o->set_active(on);
}
void Scale(GameObject* o, float s) {
    if (o) o->transform().set_local_scale({s, s, s});
}

// The system browser and mail program get web and mail addresses only: an address from the store
// that names a local file or program is not handed on.
bool Openable(const std::string& url) {
    for (const char* scheme : {"https://", "http://", "mailto:"})
        if (url.rfind(scheme, 0) == 0) return true;
    return false;
}
} // namespace

void menue::SendUsage(std::string_view event) {
    if (!Usage) return;
    try {
        Usage->CustomEvent(event);
    } catch (const std::exception& e) {
        Engine().log().warning("usage event {} not sent: {}", event, e.what());
    }
}

void menue::Playclick() {
    auto& store = Store();
    settings::write(store, settings::keys::SaveGame, "");
    settings::write(store, settings::keys::ONLINEGAme, "0");
    if (!Engine().platform().development_build()) {
        SendUsage("StartGame");
        const int games = settings::read(store, settings::keys::Games);
        if (games == 21) SendUsage("ZwanzigGames");
        if (games == 50) SendUsage("F\xC3\xBCnzigGames");
    }
    Engine().load_scene(GameSceneIndex);
}

void menue::ContinueGame() {
    settings::write(Store(), settings::keys::ONLINEGAme, "0");
    if (!Engine().platform().development_build()) SendUsage("ResumGame");
    Engine().load_scene(GameSceneIndex);
}

void menue::SettingClick() {
    Scale(Settings, ShownScale);
    Scale(Main, 0);
}

void menue::SettingsNextClick() {
    Scale(Settings, 0);
    Activate(SetttingsPage2C, true);
}

void menue::SettingsBacklick() {
    Scale(Settings, ShownScale);
    Activate(SetttingsPage2C, false);
}

void menue::RuleClick() {
    Scale(Main, 0);
    Activate(Rules, true);
}

void menue::BackClick() {
    LeaveOnline();
    Activate(SetttingsPage2C, false);
    Scale(Main, ShownScale);
    Scale(Settings, 0);
    Activate(Multiplayer, false);
    Activate(Rules, false);
    Activate(WaitRoom, false);
    Activate(Statistics, false);
}

void menue::ShowLegalNotes(bool _show) {
    Activate(LegalNotes, _show);
}

void menue::OpenLink2(const std::string& _url) {
    if (!Openable(_url)) {
        Engine().log().warning("not opening the address {:?}: only web and mail addresses", _url);
        return;
    }
    Engine().platform().open_url(_url);
}

void menue::privacypolicclick() {
    OpenLink2(settings::read(Store(), settings::keys::PrivacyPolicyUrl));
}

void menue::Accept(bool Value) {
    if (ContinuePB) ContinuePB->interactable = Value;
}

void menue::Continue() {
    auto& store = Store();
    Activate(PrivacyObject, false);
    settings::write(store, settings::keys::A, 0);
    if (UseAnalyticT && UseAnalyticT->is_on) {
        settings::write(store, settings::keys::A, 1);
        SwitchAnalyticsOn();
    } else {
        settings::write(store, settings::keys::A, 0);
    }
}

void menue::SetDesign(int number) {
    settings::write(Store(), settings::keys::Des, number);
    for (auto* b : DesButtons)
        if (b) b->interactable = true;
    if (number >= 0 && static_cast<std::size_t>(number) < DesButtons.size() && DesButtons[number])
        DesButtons[number]->interactable = false;
    ShowChosen();
}

void menue::EachPlayerAColrToggelChange() {
    if (EachPlayeAToggel)
        settings::write(Store(), settings::keys::PC, EachPlayeAToggel->is_on ? 1 : 0);
}

void menue::UseGoogleIconsToggel() {
    if (UseGoogelImages)
        settings::write(Store(), settings::keys::GI, UseGoogelImages->is_on ? 1 : 0);
}

void menue::LostChange(bool YesNo) {
    settings::write(Store(), settings::keys::SpezialPlayerLost, YesNo ? "1" : "0");
}

void menue::Feuer(bool YesNo) {
    settings::write(Store(), settings::keys::FEUER, YesNo ? "1" : "0");
}

void menue::Schieben(bool YesNo) {
    settings::write(Store(), settings::keys::SCHIEBEN, YesNo ? "1" : "0");
}

void menue::Sound(bool YesNo) {
    settings::write(Store(), settings::keys::SOUND, YesNo ? "1" : "0");
}

void menue::newplyernumber() {
    if (!NumberOfPlayerSL) return;
    const int count = static_cast<int>(std::lround(NumberOfPlayerSL->value));
    if (numberofPlayer)
        numberofPlayer->text = texts::OpponentCount(*languageData, LanguageNumber, count);
    settings::write(Store(), settings::keys::Player, count);
}

void menue::OKClick() {
    Activate(Main, true);
    Activate(InfoObjcet, false);
}

void menue::YesClose() {
    Activate(CloseTheApp, false);
    Engine().quit();
}

void menue::NoClose() {
    Activate(CloseTheApp, false);
}
