/*
 * Checks how the game picks its language from a stored choice and the system language, where 0 is
 * English and 1 is German. Each case sets up a settings store in memory, calls ChooseLanguage on
 * it and compares the result.
 */
#include "texts/language.hpp"

#include "engine/log.hpp"
#include "settings/keys.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using engine::SystemLanguage;

struct Case {
    std::optional<int> stored;
    SystemLanguage system;
    int expected;
};

TEST(ChooseLanguage, StoredChoiceWinsElseSystemLanguage) {
    const Case cases[] = {
        {std::nullopt, SystemLanguage::German, 1},
        {std::nullopt, SystemLanguage::English, 0},
        {std::nullopt, SystemLanguage::Other, 0},
        {0, SystemLanguage::German, 0},
        {1, SystemLanguage::English, 1},
        {1, SystemLanguage::Other, 1},
        // Never written by the game; a damaged value falls back to the system language.
        {7, SystemLanguage::German, 1},
        {-1, SystemLanguage::Other, 0},
    };
    engine::Log log;
    log.set_stderr(false);
    for (const auto& c : cases) {
        // A new store for each row keeps one row's choice from reaching the next; a row with
        // nullopt leaves it without a choice.
        auto store = engine::SettingsStore::in_memory(log);
        if (c.stored) settings::write(*store, settings::keys::Language, *c.stored);
        EXPECT_EQ(texts::ChooseLanguage(*store, c.system), c.expected)
            << "stored " << c.stored.value_or(-99) << " system " << static_cast<int>(c.system);
    }
}

TEST(ChooseLanguage, GermanDeviceWithoutChoiceStoresNothing) {
    engine::Log log;
    log.set_stderr(false);
    auto store = engine::SettingsStore::in_memory(log);
    EXPECT_EQ(texts::ChooseLanguage(*store, SystemLanguage::German), 1);
    // The lookup must not write: a stored 1 would win over the system language from then on.
    EXPECT_FALSE(store->has(settings::keys::Language.name));
}

} // namespace
