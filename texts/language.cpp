#include "texts/language.hpp"

#include "settings/keys.hpp"
#include "texts/text.hpp"

namespace texts {

int ChooseLanguage(const engine::SettingsStore& store, engine::SystemLanguage system) {
    const int stored = settings::read(store, settings::keys::Language);
    // Only 0 and 1 are ever stored; anything else (a damaged store) would index past the
    // tables, so it counts as never chosen.
    if (stored == English || stored == German) return stored;
    return system == engine::SystemLanguage::German ? German : English;
}

} // namespace texts
