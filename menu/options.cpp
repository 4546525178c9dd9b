// The options beyond the rules: the hand value beside the hand, the full screen, the computer
// players' level, and the marks of the chosen look and language.
#include "menu/menue.hpp"

#include "players/levels/level.hpp"
#include "settings/keys.hpp"

#include <cmath>

void menue::HandValueChange(bool YesNo) {
    settings::write(Store(), settings::keys::ShowHandValue, YesNo ? 1 : 0);
}

void menue::FullscreenChange(bool YesNo) {
    settings::write(Store(), settings::keys::Fullscreen, YesNo ? 1 : 0);
}

void menue::KILevelChange() {
    if (!KILevelSL) return;
    const int level = static_cast<int>(std::lround(KILevelSL->value)) - 1;
    settings::write(Store(), settings::keys::KILevel, static_cast<int>(ki::LevelFromStored(level)));
    ShowKILevel();
}

void menue::ShowKILevel() {
    if (!KILevelT || !KILevelSL) return;
    const auto L = static_cast<std::size_t>(LanguageNumber);
    const auto level = ki::LevelFromStored(static_cast<int>(std::lround(KILevelSL->value)) - 1);
    const auto& X = menuTexts;
    const texts::Text& name = level == ki::Level::Easy     ? X.LevelEasy
                              : level == ki::Level::Strong ? X.LevelStrong
                                                           : X.LevelNormal;
    KILevelT->text = X.ComputerLevel[L] + ": " + name[L];
}

void menue::ShowChosen() {
    for (const auto& [button, mark] : ChosenMarks)
        if (button && mark) mark->set_active(!button->interactable);
}
