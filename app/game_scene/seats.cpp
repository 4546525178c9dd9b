#include "app/game_scene/parts.hpp"

#include "app/scene_kit.hpp"

#include "art/pictures.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"

#include <fmt/format.h>

namespace game_scene {
using engine::GameObject;
using kit::AddText;
using kit::Make;

void BuildSeats(engine::Scene& scene, main& table, int look) {
    // The seats 1..4 along the top.
    for (int k = 0; k < 4; ++k) {
        const auto u = static_cast<std::size_t>(k);
        auto& box = Make(scene, fmt::format("PlayerBox{}", k + 1), {kSeatX[k], 4.0f, 1.0f});
        box.add<engine::Sprite>().image = art::pictures::seat_box(look);
        box.transform().set_local_scale({0, 0, 0});
        table.PlayerBox[u] = &box;
        auto& bg =
            Make(scene, fmt::format("PlayerBoxBackground{}", k + 1), {kSeatX[k], 4.0f, 2.6f});
        bg.add<engine::Sprite>().image = std::string(art::pictures::seat_box_background);
        // Narrower than the 2-unit spacing of the seats, so neighbouring seats stay apart. Behind
        // the name label (world z 2.44) and its plate, which its translucent grey would dull.
        bg.transform().set_local_scale({0.76f, 0.9f, 1});
        bg.set_active(false);
        table.PlayerBoxBackground[u] = &bg;
        // The frame lies on the seat box, so it is shown (1 x 0.7 at the box's scale of 0.4)
        // only for a seat that plays and vanishes with the box. It is just taller than the
        // cards in the box, so the name label stays clear of it both below the box and, while
        // the hands are shown, above it.
        auto& frame = Make(scene, fmt::format("Rahmen{}", k + 1), {0, 0, 0.05f}, &box);
        frame.add<engine::Sprite>().image = art::pictures::frame(1);
        frame.transform().set_local_scale({2.5f, 1.75f, 1});
        table.Rahmen[u] = &frame;
        auto& icon = Make(scene, fmt::format("PlayerIcon{}", k + 1), {0, 0.4f, 0}, &box);
        icon.add<engine::Sprite>().image = std::string(art::pictures::white);
        table.PlayerIcon[u] = &icon;
        auto& label = Make(scene, fmt::format("Opponent{}", k + 1), main::kSeatLabelPlaying, &box);
        table.OpponentObj[u] = &label;
        // A plate just behind the name; shown when the names take their seats' signal colours,
        // in a tone that sets the colour off (see ShowNamePlates).
        auto& plate = Make(scene, fmt::format("Opponent{}Plate", k + 1), {0, 0, 0.1f}, &label);
        plate.add<engine::Sprite>().image = std::string(art::pictures::white);
        plate.transform().set_local_scale({4.4f, 0.8f, 1});
        plate.set_active(false);
        // The turn marker points up at the seat from below its name, inside the view.
        auto& marker =
            Make(scene, fmt::format("Opponent{}TurnsImage", k + 1), {kSeatX[k], 2.95f, 1.0f});
        marker.transform().set_euler({0, 0, 90});
        marker.transform().set_local_scale({0.6f, 0.6f, 1});
        auto& markerSprite = marker.add<engine::Sprite>();
        markerSprite.image = std::string(art::pictures::arrow);
        markerSprite.color = {1, 0.85f, 0.2f, 1};
        marker.set_active(false);
        table.OpponentTurnsImage[u] = &marker;
        // Online: shown at the seat of a player who has left the room. Not on the box, which
        // is scaled away when the seat is taken out.
        auto& notice =
            Make(scene, fmt::format("Player{}IsDisconnectedText", k + 1), {kSeatX[k], 3.45f, 0.9f});
        auto& noticeText = AddText(notice, true);
        noticeText.size = 0.32f;
        noticeText.color = {1, 0.35f, 0.3f, 1};
        notice.set_active(false);
        table.PlayerIsDisconnectedText[u] = &notice;
    }
    table.Opponent1 = &AddText(*table.OpponentObj[0], true);
    table.Opponent2 = &AddText(*table.OpponentObj[1], true);
    table.Opponent3 = &AddText(*table.OpponentObj[2], true);
    table.Opponent4 = &AddText(*table.OpponentObj[3], true);
}

// With the seats' signal colours on, each name gets a plate behind it: dark under the light
// colours and under red, light under blue, which is too dark to read on a dark ground.
void ShowNamePlates(const main& t, engine::Scene& scene) {
    if (settings::read(t.Store(), settings::keys::PC) != 1) return;
    for (int k = 0; k < 4; ++k) {
        GameObject* plate = scene.find(fmt::format("Opponent{}Plate", k + 1));
        const engine::Text* label = t.OpponentLabel(k + 1);
        if (!plate || !label) continue;
        const engine::Color c = label->color;
        const float luminance = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
        auto& sprite = *plate->get<engine::Sprite>();
        sprite.color = luminance < 0.15f ? engine::Color{0.93f, 0.93f, 0.95f, 0.92f}
                                         : engine::Color{0.06f, 0.06f, 0.08f, 0.82f};
        plate->set_active(true);
    }
}

} // namespace game_scene
