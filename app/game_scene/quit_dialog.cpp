/*
 * Builds the quit question and the button that leads back to the menu. The dialog is made once,
 * scaled to nothing, and kept in pc.QuitPanel; clicks go to the player's controller, which the
 * handlers hold by reference, while the labels are handed to the table still without words.
 */
#include "app/game_scene/parts.hpp"

#include "app/scene_kit.hpp"

#include "art/pictures.hpp"
#include "players/playerControll.hpp"
#include "table/main.hpp"

namespace game_scene {
using kit::Make;
using kit::OnScreen;

void BuildQuitDialog(engine::Scene& scene, main& table, playerControll& pc,
                     const PanelLook& panelLook) {
    // The quit dialog and the buttons around the table.
    auto& quit = Make(scene, "QuitPanel");
    quit.add<engine::Image>().image = art::pictures::panel(panelLook.look);
    OnScreen(quit, 640, 360, 560, 280);
    // Hidden by its scale, not by the active flag: showing the dialog means giving the scale back.
    quit.transform().set_local_scale({0, 0, 0});
    pc.QuitPanel = &quit;
    kit::Ground(scene, "QuitPanelFill", quit, 560, 280, panelLook.inset, panelLook.ground);
    auto& quitText = kit::Placed(scene, "QuitText", &quit, 280, 90, 500, 80);
    table.QuitText = &quitText.add<engine::Text>();
    table.QuitText->color = panelLook.ink;
    auto& yes = kit::Button(
        scene, "JAButton", &quit, 150, 210, 200, 64, [&pc] { pc.JAClick_(); },
        art::pictures::button(panelLook.look));
    table.YesBT = &kit::Caption(scene, "JAButtonText", yes, 0.7f);
    auto& no = kit::Button(
        scene, "NEINButton", &quit, 410, 210, 200, 64, [&pc] { pc.NEINClick_(); },
        art::pictures::button(panelLook.look));
    table.NoBT = &kit::Caption(scene, "NEINButtonText", no, 0.7f);
    // Has no parent: it stands on the canvas itself, so the dialog's zero scale does not hide it.
    auto& toMenu = kit::Button(
        scene, "ToMenuButton", nullptr, 100, 40, 180, 56, [&pc] { pc.BackClick_(); },
        art::pictures::menu_button(panelLook.look));
    table.ToMenuBT = &kit::Caption(scene, "ToMenuButtonText", toMenu, 0.7f);
    table.SettingsImage = &toMenu;
}

} // namespace game_scene
