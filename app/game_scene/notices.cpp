#include "app/game_scene/parts.hpp"

#include "app/scene_kit.hpp"

#include "engine/animation.hpp"
#include "engine/engine.hpp"
#include "engine/pictures.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"

#include <fmt/format.h>

#include <cmath>
#include <memory>

namespace game_scene {
namespace {
using engine::GameObject;
using kit::AddText;
using kit::Make;

// The dark ink of the light notices.
constexpr engine::Color kNoticeInk{0.12f, 0.12f, 0.12f, 1};
// Where the player's own cards lie (world y), as the card moves put them.
constexpr float kOwnHandY = -3.0f;

// The player's own hand value as its label shows it: only while the three cards lie in the
// hand, so it follows what the player sees (not a card still on its way).
std::string HandValueLine(const main& t) {
    if (!t.Texts) return {};
    for (int c : {playerControll::Card1, playerControll::Card2, playerControll::Card3}) {
        if (c < 0 || c > 31) return {};
        const GameObject* o = t.card(c);
        if (!o || std::fabs(o->transform().position().y - kOwnHandY) > 0.01f) return {};
    }
    const float value = playerControll::GetPoints();
    if (value < 0) return {};
    const auto L = static_cast<std::size_t>(t.LanguageNumber == 1 ? 1 : 0);
    return fmt::format("{}: {}", t.Texts->Points[L], value);
}

// The name of the seat whose turn it is, as the knock notice names the one who knocked.
std::string TurnSeatName(const main& t) {
    if (!t.Texts) return {};
    const int seat = t.playerturnnumber;
    const auto L = static_cast<std::size_t>(t.LanguageNumber == 1 ? 1 : 0);
    if (seat == playerControll::Playernumber) return t.Texts->You[L];
    const engine::Text* label = t.OpponentLabel(seat);
    return label ? label->text : std::string{};
}

// A short pulse for the notices (mixed, knock, pass): grows in, stays, shrinks away.
void AddPulse(GameObject& o, float peak) {
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = "pulse";
    const engine::Curve c({{0, 0}, {0.2f, peak}, {1.5f, peak}, {1.8f, 0}});
    clip->set_curve(engine::AnimProperty::ScaleX, c);
    clip->set_curve(engine::AnimProperty::ScaleY, c);
    auto& a = o.add<engine::Animation>();
    a.play_automatically = false;
    a.add_clip(clip, clip->name);
    o.transform().set_local_scale({0, 0, 1});
}
} // namespace

NoticeLabels BuildNotices(engine::Scene& scene, main& table) {
    // Notices and signals.
    auto& mixed = Make(scene, "MixesText", {0, 2.2f, -5});
    table.NewMixedText = &AddText(mixed, true);
    AddPulse(mixed, 1.0f);
    table.MixesText = &mixed;
    auto& tapped = Make(scene, "Tapped", {0, 0, -5});
    auto& bubble = Make(scene, "TappedBubble", {0, 0, 0.1f}, &tapped);
    auto& bubbleSprite = bubble.add<engine::Sprite>();
    bubbleSprite.image = std::string(engine::pictures::white);
    bubbleSprite.color = {0.96f, 0.95f, 0.9f, 0.95f};
    // Tall enough for the notice's word and, below it, the name of the one who knocked.
    bubble.transform().set_local_position({0, -0.25f, 0.1f});
    bubble.transform().set_local_scale({3.4f, 1.4f, 1});
    table.KnockAnimText = &AddText(tapped, true);
    auto& knocker = Make(scene, "KnockerName", {0, -0.6f, 0}, &tapped);
    auto& knockerText = AddText(knocker, true);
    knockerText.size = 0.6f;
    knockerText.color = kNoticeInk;
    AddPulse(tapped, 1.0f);
    table.Tapped = &tapped;
    auto& push = Make(scene, "Push", {0, 0, -5});
    push.add<engine::Sprite>().image = std::string(engine::pictures::arrow);
    AddPulse(push, 1.0f);
    table.Push = &push;
    auto& pfeil = Make(scene, "Pfeil", {0, 0, 0}, &push);
    pfeil.add<engine::Image>().image = std::string(engine::pictures::arrow);
    table.Pfeil = &pfeil;

    // Turn label.
    // Above the automatic-pass countdown, which shows below it online; both clear of the hand.
    auto& turns = Make(scene, "PlayerTurnsText", {0, -1.35f, -1});
    table.PlayerTurnsText = &AddText(turns, true);

    // Online: said over the middle while this app takes its place in the room back.
    auto& connection = Make(scene, "ConnectionText", {0, 2.05f, -1.5f});
    table.ConnectionText = &AddText(connection, true);
    table.ConnectionText->color = {1, 0.85f, 0.3f, 1};

    // The value of the player's own hand, left of it, while the three cards lie there.
    engine::Text* handValue = nullptr;
    if (settings::read(scene.engine().store(), settings::keys::ShowHandValue) != 0) {
        handValue = &AddText(Make(scene, "HandValueText", {-4.95f, kOwnHandY, -1}), true);
        handValue->size = 0.8f;
    }
    return {&knockerText, handValue};
}

void BindNoticeLabels(engine::Scene& scene, main& table, const NoticeLabels& labels) {
    // Labels that follow the table, written when what they should say has changed (the gates
    // tell a loop that skips idle frames; a loop that runs every frame runs the callbacks
    // anyway, so they check for themselves).
    if (engine::Text* handValue = labels.handValue) {
        // The gate runs at every step of a loop that skips idle frames: the line is made again
        // only when the cards it is made of have moved or changed.
        struct Made {
            std::array<int, 3> cards{-1, -1, -1};
            std::array<float, 3> y{};
            std::string line;
            bool once = false;
        };
        auto made = std::make_shared<Made>();
        auto stale = [&table, handValue, made] {
            const std::array<int, 3> cards{playerControll::Card1, playerControll::Card2,
                                           playerControll::Card3};
            std::array<float, 3> y{};
            for (std::size_t i = 0; i < 3; ++i)
                if (cards[i] >= 0 && cards[i] <= 31)
                    if (const GameObject* o = table.card(cards[i]))
                        y[i] = o->transform().position().y;
            if (!made->once || cards != made->cards || y != made->y) {
                made->once = true;
                made->cards = cards;
                made->y = y;
                made->line = HandValueLine(table);
            }
            return made->line != handValue->text;
        };
        scene.on_frame(
            [handValue, stale, made] {
                if (stale()) handValue->text = made->line;
            },
            stale);
    }
    // The knock notice's pulse lives as long as the notice: looked up once, not at every step.
    const auto* knockPulse = table.Tapped->get<engine::Animation>();
    engine::Text& knockerText = *labels.knocker;
    auto knockerStale = [&table, &knockerText, knockPulse] {
        return knockPulse && knockPulse->is_playing() && TurnSeatName(table) != knockerText.text;
    };
    scene.on_frame(
        [&table, &knockerText, knockerStale] {
            if (knockerStale()) knockerText.text = TurnSeatName(table);
        },
        knockerStale);
}

} // namespace game_scene
