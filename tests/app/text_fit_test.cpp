// Every label of every menu page and of the game scene's buttons and dialogs fits its rectangle
// in both languages, as the window lays it out: wrapped and made smaller where needed, but not
// taller or wider than its place. The German texts are the longer ones.
#include "app/game_scene.hpp"
#include "app/menu_scene.hpp"
#include "engine/sdl/frame.hpp"
#include "menu/menue.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"
#include "tests/app/labels_fit.hpp"
#include "tests/sdl/window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using engine::GameObject;

// Sets the object active and gives it a visible uniform scale, since a label may be hidden by
// either. The ASSERT returns only from this helper, so a null object is recorded as a failure
// while the page's remaining Show calls still run.
void Show(GameObject* o, float scale = 1) {
    ASSERT_NE(o, nullptr);
    o->set_active(true);
    o->transform().set_local_scale({scale, scale, scale});
}

// One menu page to measure: the name goes into the failure trace, and show opens the page on a
// menu whose page roots have just all been switched off.
struct Page {
    const char* name;
    std::function<void(menue&)> show;
};

TEST(TextFit, EveryMenuPageInBothLanguages) {
    const std::vector<Page> pages{
        {"main", [](menue& m) { Show(m.Main, menue::ShownScale); }},
        {"options", [](menue& m) { Show(m.Settings, menue::ShownScale); }},
        {"options page 2", [](menue& m) { Show(m.SetttingsPage2C); }},
        {"rules", [](menue& m) { Show(m.Rules); }},
        {"news", [](menue& m) { Show(m.InfoObjcet); }},
        {"consent", [](menue& m) { Show(m.PrivacyObject); }},
        {"legal notes", [](menue& m) { Show(m.LegalNotes); }},
        {"feedback", [](menue& m) { Show(m.FeedbackObject); }},
        {"online",
         [](menue& m) {
             // The lobby's parts are shown together with their page, so one measurement covers
             // their labels too.
             Show(m.Multiplayer);
             Show(m.PrivateobbyOptions);
             Show(m.SearchGame);
             Show(m.NicknameFromGoogle);
         }},
        {"waiting room",
         [](menue& m) {
             Show(m.WaitRoom);
             Show(m.FillWithKIText);
             // Fills all four seats, with names from "Nickname1" to "Nickname4", so that no name
             // label is measured empty.
             for (std::size_t i = 0; i < 4; ++i) {
                 Show(m.PlayerSymbol[i]);
                 Show(&m.PlayerWantsartText[i]->object());
                 m.PlayerName[i]->text = "Nickname" + std::to_string(i + 1);
             }
         }},
        {"rating prompt", [](menue& m) { Show(m.Bewertung); }},
        {"connecting", [](menue& m) { Show(m.Verbindet); }},
        {"quit dialog", [](menue& m) { Show(m.CloseTheApp); }},
        {"error",
         [](menue& m) {
             Show(m.Error);
             m.ErrorText->text = "Verbindung fehlgeschlagen";
         }},
    };
    // Each language gets a new window, because the setting is written before the menu is built.
    // Within one language the pages share a menu: texts and scales that a page sets stay for the
    // later ones, and only the objects in the list below are switched off again.
    for (int language = 0; language < 2; ++language) {
        Window w;
        settings::write(w.engine->store(), settings::keys::Language, language);
        settings::write(w.engine->store(), settings::keys::NEWS, 1);
        w.load([](engine::Scene& s) { BuildMenuScene(s); });
        w.engine->run_for(100);
        menue* m = FindMenu(*w.engine->scene());
        ASSERT_NE(m, nullptr);
        // The root of each entry in pages. A new page needs its root here as well, or it would
        // stay visible while the pages after it are measured.
        const std::vector<GameObject*> all{
            m->Main,          m->Settings,   m->SetttingsPage2C, m->Rules,       m->InfoObjcet,
            m->PrivacyObject, m->LegalNotes, m->FeedbackObject,  m->Multiplayer, m->WaitRoom,
            m->Bewertung,     m->Verbindet,  m->CloseTheApp,     m->Error};
        for (const auto& page : pages) {
            SCOPED_TRACE(std::string(page.name) + (language ? ", German" : ", English"));
            // The page alone, over the background.
            for (GameObject* other : all)
                other->set_active(false);
            page.show(*m);
            // Comparing with an empty list, not just checking for emptiness, makes a failure print
            // the entries that were returned.
            EXPECT_EQ(LabelsThatDoNotFit(w), std::vector<std::string>{});
        }
    }
}

TEST(TextFit, GameSceneButtonsAndDialogsInBothLanguagesAndLooks) {
    for (int language = 0; language < 2; ++language) {
        for (int look = 0; look < 2; ++look) {
            SCOPED_TRACE(std::string(language ? "German" : "English") + ", look " +
                         std::to_string(look));
            Window w;
            settings::write(w.engine->store(), settings::keys::Language, language);
            settings::write(w.engine->store(), settings::keys::Des, look);
            w.load([](engine::Scene& s) { BuildGameScene(s); });
            w.engine->run_for(100);
            main* t = FindTable(*w.engine->scene());
            ASSERT_NE(t, nullptr);
            // The longest texts each place can get: the first turn's two choices are longer
            // than the later turns' captions, an eliminated player's title is the longest one.
            Show(playerControll::Control, 1);
            // The panel, its alternative buttons and the quit dialog are opened at once, so a
            // single layout measures them all.
            Show(t->RoundEndGameObject);
            Show(t->AlternativButtons, 1.342282f);
            Show(FindPlayerController(*w.engine->scene())->QuitPanel);
            // Set after the run_for above and with no further run before the measurement, so the
            // game gets no frame in which to write its own texts over these.
            t->EndInfoTitel->text =
                language ? "Sie sind ausgeschieden(4.Platz)" : "You are eliminated(4th place)";
            for (auto* line : t->PlatzText)
                line->text = "5. Nickname1234: 30.5";
            EXPECT_EQ(LabelsThatDoNotFit(w), std::vector<std::string>{});
        }
    }
}

} // namespace
