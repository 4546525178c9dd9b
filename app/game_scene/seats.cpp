#include "app/game_scene/parts.hpp"

#include "app/scene_kit.hpp"

#include "art/pictures.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>

namespace game_scene {
using engine::GameObject;
using kit::AddText;
using kit::Make;

namespace {
// The notice at a seat ("Has left", "reconnecting…"): on the table while the seat still plays,
// on the plate of a departed seat below its dimmed name.
constexpr float kSeatNoticeSize = 0.42f;
constexpr engine::Color kSeatNoticeOnTable{1, 0.35f, 0.3f, 1};
constexpr engine::Color kSeatNoticeOnPlate{0.62f, 0.08f, 0.06f, 1};
constexpr engine::Color kDepartedName{0.38f, 0.38f, 0.42f, 1};
constexpr engine::Color kDepartedPlate{0.93f, 0.93f, 0.95f, 0.92f};

// What a seat's notice shows: for a seat taken out (its box scaled away) the dimmed name too.
struct SeatNotice {
    const main* table;
    int seat; // 1..4
    GameObject* notice;
    engine::Text* noticeText;
    GameObject* left;
    engine::Text* name;

    bool Departed() const {
        const GameObject* box = table->PlayerBox[static_cast<std::size_t>(seat - 1)];
        return notice->active_self() && box && !box->shown();
    }
    const std::string& Name() const {
        static const std::string none;
        const engine::Text* label = table->OpponentLabel(seat);
        return label ? label->text : none;
    }
    bool Stale() const {
        const bool departed = Departed();
        return left->active_self() != departed ||
               noticeText->color != (departed ? kSeatNoticeOnPlate : kSeatNoticeOnTable) ||
               (departed && name->text != Name());
    }
    void Apply() {
        const bool departed = Departed();
        left->set_active(departed);
        noticeText->color = departed ? kSeatNoticeOnPlate : kSeatNoticeOnTable;
        if (departed) name->text = Name();
    }
};
} // namespace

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
        noticeText.size = kSeatNoticeSize;
        noticeText.color = kSeatNoticeOnTable;
        notice.set_active(false);
        table.PlayerIsDisconnectedText[u] = &notice;
        // Once the seat is taken out its box and name are gone: the name stays above the
        // notice, dimmed, both on a light plate that reads on either look's table.
        auto& left = Make(scene, fmt::format("Player{}LeftName", k + 1), {0, 0.42f, 0}, &notice);
        auto& leftText = AddText(left, true);
        leftText.size = kSeatNoticeSize;
        leftText.color = kDepartedName;
        auto& leftPlate =
            Make(scene, fmt::format("Player{}LeftPlate", k + 1), {0, -0.21f, 0.05f}, &left);
        auto& plateSprite = leftPlate.add<engine::Sprite>();
        plateSprite.image = std::string(art::pictures::white);
        plateSprite.color = kDepartedPlate;
        leftPlate.transform().set_local_scale({1.8f, 0.84f, 1});
        left.set_active(false);
    }
    table.Opponent1 = &AddText(*table.OpponentObj[0], true);
    table.Opponent2 = &AddText(*table.OpponentObj[1], true);
    table.Opponent3 = &AddText(*table.OpponentObj[2], true);
    table.Opponent4 = &AddText(*table.OpponentObj[3], true);
}

void BindSeatNotices(engine::Scene& scene, main& table) {
    auto seats = std::make_shared<std::array<SeatNotice, 4>>();
    for (int k = 0; k < 4; ++k) {
        GameObject* notice = table.PlayerIsDisconnectedText[static_cast<std::size_t>(k)];
        GameObject* left = scene.find(fmt::format("Player{}LeftName", k + 1));
        (*seats)[static_cast<std::size_t>(k)] = {
            &table, k + 1, notice, notice->get<engine::Text>(), left, left->get<engine::Text>()};
    }
    auto stale = [seats] {
        return std::any_of(seats->begin(), seats->end(),
                           [](const SeatNotice& n) { return n.Stale(); });
    };
    scene.on_frame(
        [seats] {
            for (SeatNotice& n : *seats)
                if (n.Stale()) n.Apply();
        },
        stale);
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
