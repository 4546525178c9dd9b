#pragma once

#include "app/menu_scene.hpp"
#include "engine/engine.hpp"
#include "engine/widgets.hpp"
#include "menu/menue.hpp"
#include "services/recording.hpp"
#include "settings/keys.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// A menu scene on the virtual clock with a memory store, recording services, and a stand-in
// game scene that only shows it was loaded.
class MenuFixture : public ::testing::Test {
protected:
    // Makes the engine; keys can be stored before the menu starts.
    void Make(engine::SystemLanguage language = engine::SystemLanguage::English,
              bool development = false);
    // Loads the menu scene (again) and lets its first frames run.
    void Open();
    void MakeAndOpen() {
        Make();
        Open();
    }

    engine::Engine& E() { return *engine_; }
    engine::SettingsStore& S() { return engine_->store(); }
    menue& M() { return *FindMenu(*engine_->scene()); }
    engine::GameObject& Obj(const std::string& name);
    // The object's own switch, whatever its page shows.
    bool Active(const std::string& name) { return Obj(name).active_self(); }
    float ScaleOf(const std::string& name) { return Obj(name).transform().local_scale().y; }
    // Shown: active with every parent, and scaled above 0 all the way up.
    bool Shown(const std::string& name);
    bool Click(const std::string& name) { return engine_->click(name); }
    void Back() {
        engine_->press_back();
        engine_->run_for(100);
    }
    const std::string& TextOf(const std::string& name);
    engine::Toggle& Toggle(const std::string& name) { return *Obj(name).get<engine::Toggle>(); }
    engine::Slider& Slider(const std::string& name) { return *Obj(name).get<engine::Slider>(); }
    engine::Button& Button(const std::string& name) { return *Obj(name).get<engine::Button>(); }
    std::vector<std::string> EventNames() const { return usage_.Names(); }

    RecordingAnalytics usage_;
    RecordingGameServices services_;
    Analytics* usageHook_ = &usage_;
    std::unique_ptr<engine::Engine> engine_;
};
