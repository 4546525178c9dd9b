#include "app/game_scene/parts.hpp"

#include "app/scene_kit.hpp"

#include "art/pictures.hpp"
#include "engine/animation.hpp"
#include "table/main.hpp"

#include <fmt/format.h>

namespace game_scene {
namespace {
using kit::Make;

std::shared_ptr<engine::AnimationClip> FlipClip(float from, float to) {
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = from == 0 ? "rotate" : "rotateBack";
    // Shorter than the fastest card move, so a flip always ends before its move is checked.
    clip->set_curve(engine::AnimProperty::RotationY, engine::Curve::linear(0, from, 0.18f, to));
    return clip;
}
} // namespace

void BuildCardsAndHearts(engine::Scene& scene, main& table) {
    // Hearts: the local player's three at the bottom, then three above each seat.
    for (int i = 0; i < 15; ++i) {
        const int seat = i / 3;
        const float x = seat == 0 ? -7.0f + 0.6f * static_cast<float>(i)
                                  : kSeatX[seat - 1] - 0.5f + 0.5f * static_cast<float>(i % 3);
        const float y = seat == 0 ? -4.3f : 4.78f;
        auto& h = Make(scene, fmt::format("Heart{}", i), {x, y, 0.5f});
        h.add<engine::Sprite>().image = std::string(art::pictures::heart);
        h.transform().set_local_scale({0.25f, 0.25f, 1});
        h.add<engine::Animation>().play_automatically = false;
        table.Hearts_[static_cast<std::size_t>(i)] = &h;
    }

    // The 32 cards, in deck-table order: object i shows the card of deck index i.
    for (int i = 0; i < 32; ++i) {
        auto& c = Make(scene, fmt::format("Card{}", i), {-7.33f, 1.0f, 0.0f});
        static constexpr int kRank[8] = {6, 7, 5, 8, 4, 3, 2, 1}; // rank codes by block of four
        c.add<engine::Sprite>().image = art::pictures::card(i % 4 + 1, kRank[i / 4]);
        c.transform().set_local_scale({40, 40, 40});
        table.Cards2[static_cast<std::size_t>(i)] = &c;
    }
    table.Stapel = &Make(scene, "Stapel", {-7.33f, 1.0f, 0.61f});
    table.Stapel->add<engine::Sprite>().image = std::string(art::pictures::card_back);
    table.Stapel->transform().set_local_scale({40, 40, 1});

    table.rotateClip_ = FlipClip(0, 180);
    // The card and knock sounds by the names the engine's audio knows them.
    table.KartenNehmen = std::string(art::sounds::card);
    table.knock = std::string(art::sounds::knock);
    table.rotateBackClip_ = FlipClip(180, 0);
}

} // namespace game_scene
