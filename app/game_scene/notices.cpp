#include "app/game_scene/parts.hpp"

#include "app/scene_kit.hpp"

#include "art/pictures.hpp"
#include "engine/animation.hpp"
#include "engine/engine.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"
#include "texts/GameLanguageData.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace game_scene {
namespace {
using engine::GameObject;
using kit::AddText;
using kit::Make;

// The dark ink of the light notices, and their ground.
constexpr engine::Color kNoticeInk{0.12f, 0.12f, 0.12f, 1};
constexpr engine::Color kNoticeGround{0.96f, 0.95f, 0.9f, 0.95f};
// Where the player's own cards lie (world y), as the card moves put them.
constexpr float kOwnHandY = -3.0f;

// The player's own hand value as its label shows it: only while the three cards lie in the
// hand, so it follows what the player sees (not a card still on its way). The label's gate asks
// at every step of a loop that skips idle frames; the line is made again only when what it is
// made of has changed.
class HandValueLine {
public:
    explicit HandValueLine(const main& t) : t_(t) {}

    const std::string& Current() {
        const Key key = KeyOf();
        if (!made_ || key != key_) {
            made_ = true;
            key_ = key;
            line_ = Line(key);
        }
        return line_;
    }

private:
    struct Key {
        const texts::GameLanguageData* texts = nullptr;
        const main* table = nullptr; // the one the player's value is taken from
        bool online = false;
        std::size_t language = 0;
        std::array<int, 3> cards{};
        bool inHand = false;
        bool operator==(const Key&) const = default;
    };

    Key KeyOf() const {
        Key k{t_.Texts.get(),
              playerControll::MainStapelStatic,
              t_.OnlineGame,
              static_cast<std::size_t>(t_.LanguageNumber == 1 ? 1 : 0),
              {playerControll::Card1, playerControll::Card2, playerControll::Card3}};
        k.inHand = std::all_of(k.cards.begin(), k.cards.end(), [this](int c) {
            if (c < 0 || c > 31) return false;
            const GameObject* o = t_.card(c);
            return o && std::fabs(o->transform().position().y - kOwnHandY) <= 0.01f;
        });
        return k;
    }

    static std::string Line(const Key& k) {
        if (!k.texts || !k.inHand) return {};
        const float value = playerControll::GetPoints();
        if (value < 0) return {};
        return fmt::format("{}: {}", k.texts->Points[k.language], value);
    }

    const main& t_;
    Key key_;
    std::string line_;
    bool made_ = false;
};

// The name of the seat whose turn it is, as the knock notice names the one who knocked.
std::string TurnSeatName(const main& t) {
    if (!t.Texts) return {};
    const int seat = t.playerturnnumber;
    const auto L = static_cast<std::size_t>(t.LanguageNumber == 1 ? 1 : 0);
    if (seat == playerControll::Playernumber) return t.Texts->You[L];
    const engine::Text* label = t.OpponentLabel(seat);
    return label ? label->text : std::string{};
}

// The knock notice's word in the colour it was given, darkened until it reads on the notice's
// light ground (a contrast of 4.5 to 1, as for small print): the seats' green and orange and
// the plain white do not.
float Luminance(engine::Color c) {
    const auto lin = [](float v) {
        return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
engine::Color ReadableOnNotice(engine::Color c) {
    const float ground = Luminance(kNoticeGround);
    for (int step = 0; step < 40 && (ground + 0.05f) / (Luminance(c) + 0.05f) < 4.5f; ++step) {
        c.r *= 0.9f;
        c.g *= 0.9f;
        c.b *= 0.9f;
    }
    return c;
}

// The seat whose marker says it knocked: the one who knocked, until the round's end shows the
// hands where the seats' markers stand; -1 for none.
int KnockMarkerSeat(const main& t) {
    const int seat = t.TappedPlayer;
    if (seat < 0 || seat > 4 || !t.Texts) return -1;
    if (t.RoundEndGameObject && t.RoundEndGameObject->shown()) return -1;
    return seat;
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
    bubbleSprite.image = std::string(art::pictures::white);
    bubbleSprite.color = kNoticeGround;
    // Tall enough for the notice's word and, below it, the name of the one who knocked.
    bubble.transform().set_local_position({0, -0.25f, 0.1f});
    bubble.transform().set_local_scale({3.4f, 1.4f, 1});
    table.KnockAnimText = &AddText(tapped, true);
    table.KnockAnimText->color = kNoticeInk;
    auto& knocker = Make(scene, "KnockerName", {0, -0.6f, 0}, &tapped);
    auto& knockerText = AddText(knocker, true);
    knockerText.size = 0.6f;
    knockerText.color = kNoticeInk;
    AddPulse(tapped, 1.0f);
    table.Tapped = &tapped;
    auto& push = Make(scene, "Push", {0, 0, -5});
    push.add<engine::Sprite>().image = std::string(art::pictures::arrow);
    AddPulse(push, 1.0f);
    table.Push = &push;
    auto& pfeil = Make(scene, "Pfeil", {0, 0, 0}, &push);
    pfeil.add<engine::Image>().image = std::string(art::pictures::arrow);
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
    // Who knocked, kept after the notice: for the player offline left above his own hand, for
    // a seat where its turn marker stands, which the turn never comes back to before the round
    // ends. Light plates with dark ink, as the notice, so they read on both looks' tables.
    std::array<engine::Text*, 5> knocked{};
    for (int seat = 0; seat <= 4; ++seat) {
        const engine::Vec3 at = seat == 0 ? engine::Vec3{-4.95f, -2.3f, -1}
                                          : engine::Vec3{kSeatX[seat - 1], 2.95f, 0.9f};
        auto& marker = Make(scene, fmt::format("KnockMarker{}", seat), at);
        auto& plate = Make(scene, fmt::format("KnockMarker{}Plate", seat), {0, 0, 0.05f}, &marker);
        auto& plateSprite = plate.add<engine::Sprite>();
        plateSprite.image = std::string(art::pictures::white);
        plateSprite.color = kNoticeGround;
        plate.transform().set_local_scale({1.7f, 0.42f, 1});
        auto& text = AddText(marker, true);
        text.size = 0.42f;
        text.color = kNoticeInk;
        marker.set_active(false);
        knocked[static_cast<std::size_t>(seat)] = &text;
    }
    return {&knockerText, handValue, knocked};
}

void BindNoticeLabels(engine::Scene& scene, main& table, const NoticeLabels& labels) {
    // Labels that follow the table, written when what they should say has changed (the gates
    // tell a loop that skips idle frames; a loop that runs every frame runs the callbacks
    // anyway, so they check for themselves).
    if (engine::Text* handValue = labels.handValue) {
        auto line = std::make_shared<HandValueLine>(table);
        auto stale = [handValue, line] { return line->Current() != handValue->text; };
        scene.on_frame(
            [handValue, line, stale] {
                if (stale()) handValue->text = line->Current();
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
    // The knock's word is coloured by whoever knocked, as he knocks.
    engine::Text& knockWord = *table.KnockAnimText;
    auto inkStale = [&knockWord, knockPulse] {
        return knockPulse && knockPulse->is_playing() &&
               ReadableOnNotice(knockWord.color) != knockWord.color;
    };
    scene.on_frame(
        [&knockWord, inkStale] {
            if (inkStale()) knockWord.color = ReadableOnNotice(knockWord.color);
        },
        inkStale);
    // The marker of the one who knocked.
    const std::array<engine::Text*, 5> markers = labels.knocked;
    auto shownSeat = std::make_shared<int>(-1);
    auto markerLine = [&table] {
        return table.Texts->Knocked[static_cast<std::size_t>(table.LanguageNumber == 1 ? 1 : 0)];
    };
    auto markerStale = [&table, markers, shownSeat, markerLine] {
        const int seat = KnockMarkerSeat(table);
        return seat != *shownSeat ||
               (seat >= 0 && markers[static_cast<std::size_t>(seat)]->text != markerLine());
    };
    scene.on_frame(
        [&table, markers, shownSeat, markerLine, markerStale] {
            if (!markerStale()) return;
            const int seat = KnockMarkerSeat(table);
            for (std::size_t k = 0; k < markers.size(); ++k)
                markers[k]->object().set_active(static_cast<int>(k) == seat);
            if (seat >= 0) markers[static_cast<std::size_t>(seat)]->text = markerLine();
            *shownSeat = seat;
        },
        markerStale);
}

} // namespace game_scene
