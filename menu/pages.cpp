// The main page, the two options pages, the rules, the legal notes, the consent page, the news
// page and the quit dialog.
#include "menu/menue.hpp"

#include "services/Analytics.hpp"
#include "settings/keys.hpp"
#include "texts/phrases.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace {
using engine::GameObject;

// A missing object is skipped, so the page methods can switch whatever the scene holds without
// checking each pointer.
void Activate(GameObject* o, bool on) {
    if (o) o->set_active(on);
}
// A scale of 0 hides a page while its object stays active; this is a separate switch from
// Activate, and showing a page again must use the one that hid it.
void Scale(GameObject* o, float s) {
    if (o) o->transform().set_local_scale({s, s, s});
}

// Bytes of a path that stand for themselves in a file: address.
bool PlainInPath(unsigned char c) {
    // The slash stays plain so that folders remain separated; a percent sign is not in the set, so
    // FileAddress writes it as %25 and it cannot be taken for an escape.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

std::string FileAddress(const std::filesystem::path& file) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    // The bytes are taken as unsigned; a negative char from a UTF-8 name would index kHex out of
    // range below.
    for (const unsigned char c : file.string()) {
        if (PlainInPath(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The path of a file: address, "%XX" decoded; none when it is not one of a local path.
std::optional<std::string> FilePath(std::string_view url) {
    // The caller must have checked the "file:" prefix, as remove_prefix does not test the length.
    url.remove_prefix(5); // "file:"
    if (url.starts_with("//")) {
        url.remove_prefix(2);
        // Nine of the ten characters go, so the slash after the host stays as the start of the
        // path.
        if (url.starts_with("localhost/")) url.remove_prefix(9);
        if (!url.starts_with('/')) return std::nullopt; // another host
    }
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        // An unescaped ? or # would start a query or a fragment, which no file path has; as %3F or
        // %23 they pass as part of a name.
        if (url[i] == '?' || url[i] == '#') return std::nullopt;
        if (url[i] != '%') {
            path += url[i];
            continue;
        }
        unsigned value = 0;
        const char* end = url.data() + i + 3;
        // The length is tested first, so from_chars never reads past the text. Both digits must be
        // used up: "%4G" stops after the 4 and is refused.
        if (i + 2 >= url.size() || std::from_chars(url.data() + i + 1, end, value, 16).ptr != end)
            return std::nullopt;
        // A zero byte would end the path early wherever it is read as a C string.
        if (value == 0) return std::nullopt;
        path += static_cast<char>(value);
        i += 2;
    }
    return path;
}

// What the system browser and mail program are given: web and mail addresses as they are, and a
// page shipped with the game ("file:legal-notes.html", or the whole file: address of a file in
// the pages folder) as the file: address of that file. Anything else from the store, a local
// file elsewhere or a program, is not handed on.
std::optional<std::string> Openable(const std::string& url, const std::filesystem::path& pages) {
    for (const char* scheme : {"https://", "http://", "mailto:"})
        if (url.rfind(scheme, 0) == 0) return url;
    if (url.rfind("file:", 0) != 0 || pages.empty()) return std::nullopt;
    const std::optional<std::string> path = FilePath(url);
    if (!path || path->empty()) return std::nullopt;
    std::error_code ec;
    // Both paths are made canonical, without links or "..", since the comparison below means
    // nothing otherwise; a folder that does not exist ends in ec.
    const std::filesystem::path root = std::filesystem::canonical(pages, ec);
    if (ec) return std::nullopt;
    // A name alone is a page of the folder; a whole path must lead into it, links followed.
    const std::filesystem::path given(*path);
    const std::filesystem::path file =
        std::filesystem::canonical(given.is_absolute() ? given : root / given, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    // Compares whole path components, not characters: with the root /g/pages, the file
    // /g/pages2/a.html differs at the second name and is refused.
    const auto [inside, rest] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (inside != root.end() || rest == file.end()) return std::nullopt;
    // The address is built from the resolved path, so what gets opened is the very file that was
    // checked.
    return FileAddress(file);
}
} // namespace

// A failed event is logged and goes no further; otherwise an exception would keep Playclick and
// ContinueGame from reaching load_scene.
void menue::SendUsage(std::string_view event) {
    if (!Usage) return;
    try {
        Usage->CustomEvent(event);
    } catch (const std::exception& e) {
        Engine().log().warning("usage event {} not sent: {}", event, e.what());
    }
}

// Starts afresh: the saved game is emptied before the scene loads, whereas ContinueGame leaves it
// in place.
void menue::Playclick() {
    auto& store = Store();
    settings::write(store, settings::keys::SaveGame, "");
    settings::write(store, settings::keys::ONLINEGAme, "0");
    if (!Engine().platform().development_build()) {
        SendUsage("StartGame");
        const int games = settings::read(store, settings::keys::Games);
        // Equality rather than "at least" keeps a count of 22 or more from sending the event at
        // every later start.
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

// LeaveOnline marks the disconnect as wanted, so on_disconnected shows no connection error over
// the main page.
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
    const std::optional<std::string> address = Openable(_url, Engine().platform().pages_folder());
    if (!address) {
        Engine().log().warning(
            "not opening the address {:?}: only web and mail addresses and the shipped pages",
            _url);
        return;
    }
    if (!Engine().platform().open_url(*address))
        Engine().log().warning("the system found no program to open {:?}", *address);
}

// The stored address passes through the same filter as any other link.
void menue::privacypolicclick() {
    OpenLink2(settings::read(Store(), settings::keys::PrivacyPolicyUrl));
}

void menue::Accept(bool Value) {
    if (ContinuePB) ContinuePB->interactable = Value;
}

void menue::Continue() {
    auto& store = Store();
    Activate(PrivacyObject, false);
    // The refusal is stored first; 1 replaces it only when the toggle exists and is on, so a
    // missing toggle counts as no.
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
    // All buttons are released before the chosen one is locked, so at most one stays locked; a
    // number out of range is stored but locks none.
    for (auto* b : DesButtons)
        if (b) b->interactable = true;
    if (number >= 0 && static_cast<std::size_t>(number) < DesButtons.size() && DesButtons[number])
        DesButtons[number]->interactable = false;
    // Must come last: ShowChosen reads the buttons' interactable state and shows a mark beside
    // each locked one.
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
    // Rounds to the nearest whole number, since a plain cast would turn a slider value of 2.99
    // into 2.
    const int count = static_cast<int>(std::lround(NumberOfPlayerSL->value));
    if (numberofPlayer)
        numberofPlayer->text = texts::OpponentCount(*languageData, LanguageNumber, count);
    settings::write(Store(), settings::keys::Player, count);
}

void menue::OKClick() {
    // The main page needs both switches: it is seen only when active here and also at a scale
    // above 0.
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
