#include "app/game_scene/parts.hpp"

#include "app/scene_kit.hpp"

#include "art/pictures.hpp"
#include "table/main.hpp"

#include <fmt/format.h>

namespace game_scene {
namespace {
using kit::Make;
using kit::OnScreen;

// The round-end panel's place on the 1280x720 canvas (centre and size): right of the player's
// own hand and below the middle as the round end lays it out.
struct CanvasRect {
    float x, y, w, h;
};
constexpr CanvasRect kRoundEndPanel{1078, 533, 392, 368};
} // namespace

RoundEndPanel BuildRoundEnd(engine::Scene& scene, main& table, const PanelLook& panelLook) {
    // The round-end panel. It sits in the lower right corner, clear of the hands that the round
    // end lays out in columns below the seats, of the middle beside them and of the player's own
    // hand, so the player reads the places next to the cards that made them.
    auto& panel = Make(scene, "RoundEndGameObject");
    panel.add<engine::Image>().image = art::pictures::panel(panelLook.look);
    OnScreen(panel, kRoundEndPanel.x, kRoundEndPanel.y, kRoundEndPanel.w, kRoundEndPanel.h);
    panel.transform().set_local_scale({0, 0, 0});
    table.RoundEndGameObject = &panel;
    const engine::Color ink = panelLook.ink;
    constexpr float pw = kRoundEndPanel.w, centre = pw / 2;
    kit::Ground(scene, "RoundEndGameObjectFill", panel, pw, kRoundEndPanel.h, panelLook.inset,
                panelLook.ground);
    auto& title = kit::Placed(scene, "EndInfoTitel", &panel, centre, 40, pw - 24, 56);
    table.EndInfoTitel = &title.add<engine::Text>();
    table.EndInfoTitel->color = ink;
    for (int i = 0; i < 5; ++i) {
        auto& line = kit::Placed(scene, fmt::format("Platz{}Text", i + 1), &panel, centre,
                                 92 + 40 * static_cast<float>(i), pw - 32, 38);
        auto& t = line.add<engine::Text>();
        t.size = 0.8f;
        t.color = ink;
        table.PlatzText[static_cast<std::size_t>(i)] = &t;
    }
    constexpr float buttonsY = 316;
    auto& cont = kit::Button(
        scene, "Continue", &panel, centre, buttonsY, 240, 56, [&table] { table.continue_Click(); },
        art::pictures::button(panelLook.look));
    table.Continue = &cont;
    table.ContinueButtonText_ = &kit::Caption(scene, "ContinueButtonText", cont, 0.7f);
    table.ContinueB1T = table.ContinueButtonText_;
    auto& contIn = kit::Placed(scene, "ContinueInText", &panel, centre, buttonsY, pw - 24, 48);
    table.ContinueInText = &contIn.add<engine::Text>();
    table.ContinueInText->color = ink;
    contIn.transform().set_local_scale({0, 0, 0});
    // Shown at 1.342282 times its size: drawn 365 wide, inside the panel's frame. Both captions
    // at the size the longest of them ("Neues Spiel") fits at, so neither is made smaller alone.
    constexpr float gameEndCaption = 0.55f;
    auto& alt = kit::Placed(scene, "AlternativButtons", &panel, centre, buttonsY, 272, 40);
    alt.transform().set_local_scale({0, 0, 0});
    table.AlternativButtons = &alt;
    auto& restart = kit::Button(
        scene, "RestartButton", &alt, 67, 20, 130, 40, [&table] { table.Restart(); },
        art::pictures::button(panelLook.look));
    table.ContinueB2T = &kit::Caption(scene, "RestartButtonText", restart, gameEndCaption);
    auto& endMenu = kit::Button(
        scene, "GameEndToMenuButton", &alt, 205, 20, 130, 40, [&table] { table.continue_Click(); },
        art::pictures::button(panelLook.look));
    table.GameEndToMenuBT = &kit::Caption(scene, "GameEndToMenuText", endMenu, gameEndCaption);
    return {panel, {&cont, &restart, &endMenu}};
}

} // namespace game_scene
