/*
 * Builds a seeded engine with a menu scene and a bare game scene, and finds objects by name for
 * the tests. Make has to run first, because the store and scenes belong to the engine it creates.
 * Open may follow repeatedly; each call reloads the menu on the same store, so saved keys carry
 * over. A missing object or text throws, which fails the test with its name.
 */
#include "menu_fixture.hpp"

void MenuFixture::Make(engine::SystemLanguage language, bool development) {
    engine::EngineOptions o;
    o.log_stderr = false;
    o.platform.seed = 11;
    o.platform.language = language;
    o.platform.development_build = development;
    engine_ = std::make_unique<engine::Engine>(o);
    // Runs at each load and reads usageHook_ then, so a changed hook takes effect at the next
    // Open.
    engine_->register_scene(menue::MenuSceneIndex, "Menu", [this](engine::Scene& s) {
        BuildMenuScene(s, MenuSceneHooks{&services_, usageHook_});
    });
    engine_->register_scene(menue::GameSceneIndex, "Game",
                            [](engine::Scene& s) { s.create("GameStandIn"); });
}

void MenuFixture::Open() {
    engine_->load_scene_now(menue::MenuSceneIndex);
    engine_->run_for(100);
}

engine::GameObject& MenuFixture::Obj(const std::string& name) {
    auto* o = engine_->scene()->find(name);
    if (!o) throw std::runtime_error("no object " + name);
    return *o;
}

bool MenuFixture::Shown(const std::string& name) {
    for (engine::GameObject* o = &Obj(name); o; o = o->parent()) {
        if (!o->active_self()) return false;
        if (o->transform().local_scale().x <= 0 || o->transform().local_scale().y <= 0)
            return false;
    }
    return true;
}

const std::string& MenuFixture::TextOf(const std::string& name) {
    auto* t = Obj(name).get<engine::Text>();
    if (!t) throw std::runtime_error("no text on " + name);
    return t->text;
}
