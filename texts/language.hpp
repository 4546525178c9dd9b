#pragma once

#include "engine/platform.hpp"
#include "engine/settings_store.hpp"

namespace texts {

// The language index both scenes start with: the stored choice when the user made one, else
// German for a German device and English for every other. Nothing is stored; the choice is
// written only when the user presses a language button.
int ChooseLanguage(const engine::SettingsStore& store, engine::SystemLanguage system);

} // namespace texts
