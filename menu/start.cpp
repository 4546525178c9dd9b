// The menu start: which page opens, the consent switch, the language, and every option read back
// from the store into its widget. Also the back key.
#include "menu/menue.hpp"

#include "menu/statistics.hpp"
#include "players/levels/level.hpp"
#include "services/Analytics.hpp"
#include "settings/keys.hpp"
#include "texts/language.hpp"

#include <array>

namespace {
using engine::GameObject;

// The scene may leave a member unwired; null is skipped here and in the two helpers below, so
// callers pass their pointers unchecked.
void Activate(GameObject* o, bool on) {
    if (o) o->set_active(on);
}
// Main, Settings and Error are shown and hidden by scale while the object stays active. Update()
// reads the scale back to learn what is on screen.
void Scale(GameObject* o, float s) {
    if (o) o->transform().set_local_scale({s, s, s});
}
void SetToggle(engine::Toggle* t, bool on) {
    if (t) t->set(on);
}

// The speed steps: slider value 1..5, the stored factor and the label.
struct SpeedStep {
    float factor;
    texts::Text texts::LanguageData::*label;
};
// The index plus one is the slider value. StartOptions() finds a stored factor by exact
// comparison, so these literals must stay the same values AnimSpeedChange() writes; a stored
// factor not listed here leaves label and slider as they were.
constexpr std::array<SpeedStep, 5> kSpeeds{{
    {0.85f, &texts::LanguageData::VerySlow},
    {0.65f, &texts::LanguageData::Slow},
    {0.5f, &texts::LanguageData::Normal},
    {0.35f, &texts::LanguageData::Fast},
    {0.2f, &texts::LanguageData::VeryFast},
}};
} // namespace

menue::menue() : languageData(std::make_unique<texts::LanguageData>()) {}
// Defined where LanguageData is complete, which unique_ptr needs in order to delete it.
menue::~menue() = default;

// Keeps bare addresses, so the engine and the scene must outlive their use by the menu.
void menue::Bind(engine::Engine& engine, engine::Scene& scene) {
    engine_ = &engine;
    scene_ = &scene;
    TimerTime = std::chrono::seconds(10);
}

// Start() calls this only for a stored consent of 1. The feedback button appears even when there
// is no Usage object.
void menue::SwitchAnalyticsOn() {
    if (Usage) Usage->SetCollection(true);
    Activate(FeedbackButton, true);
    if (Usage) Usage->SetDeviceStatistics(true);
}

void menue::Start() {
    auto& store = Store();
    // Nothing is collected before the consent has been read.
    if (Usage) {
        Usage->SetCollection(false);
        Usage->SetDeviceStatistics(false);
    }
    const int consent = settings::read(store, settings::keys::A);
    // A language of -1 means none is stored yet. The privacy question then opens only if the
    // consent is -1 too and no game is counted; with a stored language it never opens from here,
    // and a consent of 1 counts either way.
    if (settings::read(store, settings::keys::Language) == -1) {
        if (consent == -1 && settings::read(store, settings::keys::Games) == 0)
            Activate(PrivacyObject, true);
        else if (consent == 1)
            SwitchAnalyticsOn();
    } else if (consent == 1) {
        SwitchAnalyticsOn();
    }
    LanguageNumber = texts::ChooseLanguage(store, Engine().platform().system_language());
    // The button of the language in use is made unclickable. Whatever is not German falls to the
    // English button.
    if (LanguageNumber == texts::German) {
        if (GermanButton) GermanButton->interactable = false;
    } else if (EnglishButton) {
        EnglishButton->interactable = false;
    }
    ShowChosen();
    SetLanguage();
    AutomaticSignIn();
}

void menue::StartOptions() {
    auto& store = Store();
    const int des = settings::read(store, settings::keys::Des);
    // A look that this scene has no button for leaves every button clickable.
    if (des >= 0 && static_cast<std::size_t>(des) < DesButtons.size() && DesButtons[des])
        DesButtons[des]->interactable = false;
    ShowChosen();

    const float speed = settings::read(store, settings::keys::ANIMSPEED);
    // A stored 0.5 matches index 2, so the label becomes Normal and the slider goes to 3.
    for (std::size_t i = 0; i < kSpeeds.size(); ++i) {
        if (speed != kSpeeds[i].factor) continue;
        if (AnimSpeedT) AnimSpeedT->text = Tx((*languageData).*kSpeeds[i].label);
        if (AnimSpeed) AnimSpeed->set(static_cast<float>(i + 1));
    }

    SetToggle(UseGoogelImages, settings::read(store, settings::keys::GI) == 1);
    SetToggle(EachPlayeAToggel, settings::read(store, settings::keys::PC) == 1);

    const std::string saved = settings::read(store, settings::keys::SaveGame);
    if (!saved.empty()) Activate(ResumGameB, true);
    ShowRejoinOffer();

    const int games = settings::read(store, settings::keys::Games);
    // With no finished game the page goes straight to Main. NEWS is written as 1 below in both
    // cases, so a player who starts at zero games does not get the info page later either.
    if (settings::read(store, settings::keys::NEWS) != 1 && games != 0)
        Activate(InfoObjcet, true);
    else
        Activate(Main, true);
    settings::write(store, settings::keys::NEWS, 1);

    SetToggle(PrivateLobbyToggel, false);
    if (RoomNameField) RoomNameField->set(settings::read(store, settings::keys::ROOMNAME));
    if (NickNameField) NickNameField->set(settings::read(store, settings::keys::NICKNAME));
    // Called by hand once both fields hold their stored text, so the handlers work on the restored
    // values.
    NickNamechange();
    RoomnameChange();

    if (Optionanimator) {
        // The hint animation is for a player with neither a counted game nor one to resume.
        if (games == 0 && saved.empty())
            Optionanimator->play();
        else
            Optionanimator->stop();
    }
    // Exactly six, not six or more: at seven games this line no longer shows it.
    if (games == 6) Scale(Bewertung, 1);

    if (NumberOfPlayerSL)
        NumberOfPlayerSL->set(static_cast<float>(settings::read(store, settings::keys::Player)));
    // Update() offers to close the app when Main's y scale is above 1, so this constant and that
    // test belong together.
    Scale(Main, ShownScale);

    SetToggle(LostTaggle, settings::is_on(store, settings::keys::SpezialPlayerLost));
    SetToggle(FeuerTogle, settings::is_on(store, settings::keys::FEUER));
    SetToggle(SchiebenTaggle, settings::is_on(store, settings::keys::SCHIEBEN));
    SetToggle(SoundToggel, settings::is_on(store, settings::keys::SOUND));
    SetToggle(HandValueToggel, settings::read(store, settings::keys::ShowHandValue) == 1);
    SetToggle(FullscreenToggel, settings::read(store, settings::keys::Fullscreen) == 1);
    if (KILevelSL) {
        // The slider counts from 1 and the enum from 0: level 0 puts it on 1.
        const auto level = ki::LevelFromStored(settings::read(store, settings::keys::KILevel));
        KILevelSL->set(static_cast<float>(static_cast<int>(level) + 1));
    }
    ShowKILevel();
    menu_stats::SeedCounters(store);
}

// One press of the back key goes to the first taker: the registered layers, then the error
// message, then the legal notes, and last the page itself. The early returns keep one press from
// closing two things.
void menue::Update() {
    if (!Engine().back_pressed()) return;
    // A layer returns true when it used the key; empty entries are passed over.
    for (const auto& layer : BackLayers)
        if (layer && layer()) return;
    // A message or the legal notes lie over the page: the key closes them, and only them.
    if (Error && Error->transform().local_scale().y > 0) {
        Scale(Error, 0);
        return;
    }
    if (LegalNotes && LegalNotes->active_self()) {
        ShowLegalNotes(false);
        return;
    }
    Activate(Verbindet, false);
    // A room, or a connection still coming about, is left; the lobby stays for the next visit.
    if (Online && (Online->client().in_room() || connecting_)) LeaveOnline();
    if (Main && Main->transform().local_scale().y > 1) {
        Activate(CloseTheApp, true);
        return;
    }
    // Back from any subpage: Main and Settings change by scale, the others by activation,
    // whichever of them was open.
    Scale(Main, ShownScale);
    Scale(Settings, 0);
    Activate(Multiplayer, false);
    Activate(SetttingsPage2C, false);
    Activate(Rules, false);
    Activate(Statistics, false);
}

void menue::AnimSpeedChange() {
    if (!AnimSpeed) return;
    const int v = static_cast<int>(AnimSpeed->value);
    // Checked before the subtraction below, as v is used as an index: 4 gives kSpeeds[3], the
    // factor 0.35, while 0 or 6 would fall outside the table.
    if (v < 1 || v > 5) return;
    const auto& step = kSpeeds[static_cast<std::size_t>(v - 1)];
    if (AnimSpeedT) AnimSpeedT->text = Tx((*languageData).*step.label);
    settings::write(Store(), settings::keys::ANIMSPEED, step.factor);
}
