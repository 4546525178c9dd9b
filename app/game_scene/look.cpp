#include "app/game_scene/parts.hpp"

#include "app/scene_kit.hpp"

#include "art/pictures.hpp"
#include "table/main.hpp"

#include <fmt/format.h>

namespace game_scene {
namespace {
using kit::Make;

// The ground of the two looks' panels (their pictures' colour, opaque) and the old look's ink,
// dark on its light panel.
constexpr engine::Color kOldPanelGround{232 / 255.0f, 216 / 255.0f, 172 / 255.0f, 1};
constexpr engine::Color kNewPanelGround{24 / 255.0f, 32 / 255.0f, 46 / 255.0f, 1};
constexpr engine::Color kOldPanelInk{0.27f, 0.17f, 0.07f, 1};
} // namespace

PanelLook PanelLookOf(int look) {
    // The panel's picture lets the table show through; its texts need a quiet ground. The
    // filling stays inside the frame's rounded corners.
    return {look, look == 0 ? kOldPanelGround : kNewPanelGround,
            look == 0 ? kOldPanelInk : engine::Color::white(), look == 0 ? 5.0f : 11.0f};
}

void BuildBackgrounds(engine::Scene& scene, main& table) {
    table.Background2 = &Make(scene, "Background2");
    table.Background2->add<engine::Sprite>().image = art::pictures::background(1);
    table.Background2->transform().set_local_position({0, 0, 50});
    table.Background2->set_active(false);
    for (int i = 0; i < 3; ++i) {
        auto& b =
            Make(scene, fmt::format("Background1_{}", i), {0, 0, 50.0f + static_cast<float>(i)});
        // The old look's table is one full picture: the two layers above it would only paint
        // the same opaque pixels again, a whole window's worth each frame.
        if (i == 0) b.add<engine::Sprite>().image = art::pictures::background(0);
        b.set_active(false);
        table.Background1[static_cast<std::size_t>(i)] = &b;
    }
    // The old look's pictures of the buttons and the seat frames, which the table puts in
    // place of the new look's.
    table.OldAB = art::pictures::button(0);
    table.OldMB = art::pictures::menu_button(0);
    table.OldRahmen = art::pictures::frame(0);
}

} // namespace game_scene
