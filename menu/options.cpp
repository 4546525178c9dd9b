// The options beyond the rules: the hand value beside the hand, the full screen, and the marks
// of the chosen look and language.
#include "menu/menue.hpp"

#include "settings/keys.hpp"

void menue::HandValueChange(bool YesNo) {
    settings::write(Store(), settings::keys::ShowHandValue, YesNo ? 1 : 0);
}

void menue::FullscreenChange(bool YesNo) {
    settings::write(Store(), settings::keys::Fullscreen, YesNo ? 1 : 0);
}

void menue::ShowChosen() {
    for (const auto& [button, mark] : ChosenMarks)
        if (button && mark) mark->set_active(!button->interactable);
}
