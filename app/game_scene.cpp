#include "app/game_scene.hpp"

#include "app/online_pump.hpp"
#include "app/scene_kit.hpp"

#include "engine/animation.hpp"
#include "engine/engine.hpp"
#include "engine/pictures.hpp"
#include "engine/ui_layout.hpp"
#include "engine/widgets.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"
#include "table/room_network.hpp"

#include <fmt/format.h>

#include <cmath>

namespace {
using engine::GameObject;
using kit::AddButton;
using kit::AddText;
using kit::Make;
using kit::OnScreen;
using kit::OverWorld;

// The ground of the two looks' panels (their pictures' colour, opaque) and the old look's ink,
// dark on its light panel.
constexpr engine::Color kOldPanelGround{232 / 255.0f, 216 / 255.0f, 172 / 255.0f, 1};
constexpr engine::Color kNewPanelGround{24 / 255.0f, 32 / 255.0f, 46 / 255.0f, 1};
constexpr engine::Color kOldPanelInk{0.27f, 0.17f, 0.07f, 1};

// The round-end panel's place on the 1280x720 canvas (centre and size): right of the player's
// own hand and below the middle as the round end lays it out.
struct CanvasRect {
    float x, y, w, h;
};
constexpr CanvasRect kRoundEndPanel{1078, 533, 392, 368};

// The dark ink of the light notices, and the colour of the keyboard focus frame.
constexpr engine::Color kNoticeInk{0.12f, 0.12f, 0.12f, 1};
constexpr engine::Color kFocusColour{1, 0.85f, 0.2f, 1};
// Where the player's own cards lie (world y), as the card moves put them.
constexpr float kOwnHandY = -3.0f;

// The window's key codes (SDL's), as InputEvent::key brings them.
constexpr int kKeyTab = 9, kKeyReturn = 13, kKeySpace = 32;
constexpr int kKeyRight = 0x4000004F, kKeyLeft = 0x40000050, kKeyDown = 0x40000051,
              kKeyUp = 0x40000052, kKeyPadEnter = 0x40000058;

// Keyboard play on the action panel: a focus frame over one of its controls, moved with the
// arrow keys (or Tab) and taken with Enter or Space, and a key of its own for each control.
// Every key goes through the control's button as a tap would, so what a tap may not do (a
// control of later turns in the round's first turn, the panel hidden) a key may not do either.
class KeyboardPlay final : public engine::Component {
public:
    GameObject* panel = nullptr; // the action panel
    GameObject* frame = nullptr; // the focus frame, on the panel
    std::array<engine::RectTransform*, 4> edges{};
    // In focus order: the own cards, the middle cards, knock, exchange all, pass.
    std::array<GameObject*, 9> items{};

    // Whether the key was one of the panel's.
    bool Key(engine::Engine& eng, int key) {
        if (!PanelShown()) return false;
        used_ = true;
        if (const int direct = DirectItem(key); direct >= 0) {
            if (!Clickable(direct)) return true;
            focus_ = direct;
            Place();
            eng.click(items[static_cast<std::size_t>(direct)]->name());
        } else if (key == kKeyLeft || key == kKeyUp) {
            Move(-1);
        } else if (key == kKeyRight || key == kKeyDown || key == kKeyTab) {
            Move(1);
        } else if (key == kKeyReturn || key == kKeyPadEnter || key == kKeySpace) {
            Refresh();
            if (Clickable(focus_)) eng.click(items[static_cast<std::size_t>(focus_)]->name());
        } else {
            return false;
        }
        return true;
    }
    // The frame is not where it belongs: a new turn made its control unusable, or it is new.
    bool NeedsRefresh() const {
        return used_ && PanelShown() &&
               (!frame->active() || placed_ != focus_ || !Clickable(focus_));
    }
    void Refresh() {
        if (!Clickable(focus_)) focus_ = Next(focus_, 1);
        if (focus_ < 0) {
            focus_ = 0;
            frame->set_active(false);
            placed_ = -1;
            return;
        }
        Place();
    }
    int Focus() const { return focus_; }

private:
    static int DirectItem(int key) {
        switch (key) {
        case '1':
            return 0;
        case '2':
            return 1;
        case '3':
            return 2;
        case '4':
        case 'q':
            return 3;
        case '5':
        case 'w':
            return 4;
        case '6':
        case 'e':
            return 5;
        case 'k':
            return 6;
        case 'a':
            return 7;
        case 'p':
            return 8;
        default:
            return -1;
        }
    }
    bool PanelShown() const { return panel->active() && panel->transform().local_scale().x > 0; }
    bool Clickable(int i) const {
        const GameObject* o = items[static_cast<std::size_t>(i)];
        const auto* b = o ? o->get<engine::Button>() : nullptr;
        return b && b->interactable && o->active();
    }
    // The next usable control from `from` in direction `d`, `from` itself last; -1 if none.
    int Next(int from, int d) const {
        const int n = static_cast<int>(items.size());
        for (int k = 1; k <= n; ++k) {
            const int i = ((from + d * k) % n + n) % n;
            if (Clickable(i)) return i;
        }
        return -1;
    }
    void Move(int d) {
        if (Clickable(focus_) && placed_ == focus_ && frame->active()) {
            if (const int i = Next(focus_, d); i >= 0) focus_ = i;
        }
        Refresh();
    }
    void Place() {
        const auto* target = items[static_cast<std::size_t>(focus_)]->get<engine::RectTransform>();
        auto* r = frame->get<engine::RectTransform>();
        if (!target || !r) return;
        constexpr float margin = 6, edge = 4;
        r->offset = target->offset;
        r->size = {target->size.x + 2 * margin, target->size.y + 2 * margin};
        const float w = r->size.x, h = r->size.y;
        edges[0]->size = {w, edge};
        edges[1]->size = {w, edge};
        edges[2]->size = {edge, h};
        edges[3]->size = {edge, h};
        frame->set_active(true);
        placed_ = focus_;
    }

    int focus_ = 0;
    int placed_ = -1;
    bool used_ = false; // the frame appears once the player has used a key at the table
};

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

std::shared_ptr<engine::AnimationClip> FlipClip(float from, float to) {
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = from == 0 ? "rotate" : "rotateBack";
    // Shorter than the fastest card move, so a flip always ends before its move is checked.
    clip->set_curve(engine::AnimProperty::RotationY, engine::Curve::linear(0, from, 0.18f, to));
    return clip;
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

void BuildGameScene(engine::Scene& scene, const GameSceneHooks& hooks) {
    const int look = settings::read(scene.engine().store(), settings::keys::Des) == 0 ? 0 : 1;
    GameObject& tableObj = Make(scene, "Table");
    main& table = tableObj.add<main>();
    table.Services = hooks.services;
    table.Usage = hooks.usage;
    table.Net = hooks.net;
    table.Observer = hooks.observer;

    // Backgrounds and frames of both looks.
    table.Background2 = &Make(scene, "Background2");
    table.Background2->add<engine::Sprite>().image = engine::pictures::background(1);
    table.Background2->transform().set_local_position({0, 0, 50});
    table.Background2->set_active(false);
    for (int i = 0; i < 3; ++i) {
        auto& b =
            Make(scene, fmt::format("Background1_{}", i), {0, 0, 50.0f + static_cast<float>(i)});
        // The old look's table is one full picture: the two layers above it would only paint
        // the same opaque pixels again, a whole window's worth each frame.
        if (i == 0) b.add<engine::Sprite>().image = engine::pictures::background(0);
        b.set_active(false);
        table.Background1[static_cast<std::size_t>(i)] = &b;
    }

    // The seats 1..4 along the top.
    static constexpr float kSeatX[4] = {-4.22f, -2.212f, -0.24f, 1.76f};
    for (int k = 0; k < 4; ++k) {
        const auto u = static_cast<std::size_t>(k);
        auto& box = Make(scene, fmt::format("PlayerBox{}", k + 1), {kSeatX[k], 4.0f, 1.0f});
        box.add<engine::Sprite>().image = engine::pictures::seat_box(look);
        box.transform().set_local_scale({0, 0, 0});
        table.PlayerBox[u] = &box;
        auto& bg =
            Make(scene, fmt::format("PlayerBoxBackground{}", k + 1), {kSeatX[k], 4.0f, 2.6f});
        bg.add<engine::Sprite>().image = std::string(engine::pictures::seat_box_background);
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
        frame.add<engine::Sprite>().image = engine::pictures::frame(1);
        frame.transform().set_local_scale({2.5f, 1.75f, 1});
        table.Rahmen[u] = &frame;
        auto& icon = Make(scene, fmt::format("PlayerIcon{}", k + 1), {0, 0.4f, 0}, &box);
        icon.add<engine::Sprite>().image = std::string(engine::pictures::white);
        table.PlayerIcon[u] = &icon;
        auto& label = Make(scene, fmt::format("Opponent{}", k + 1), main::kSeatLabelPlaying, &box);
        table.OpponentObj[u] = &label;
        // A plate just behind the name; shown when the names take their seats' signal colours,
        // in a tone that sets the colour off (see ShowNamePlates).
        auto& plate = Make(scene, fmt::format("Opponent{}Plate", k + 1), {0, 0, 0.1f}, &label);
        plate.add<engine::Sprite>().image = std::string(engine::pictures::white);
        plate.transform().set_local_scale({4.4f, 0.8f, 1});
        plate.set_active(false);
        // The turn marker points up at the seat from below its name, inside the view.
        auto& marker =
            Make(scene, fmt::format("Opponent{}TurnsImage", k + 1), {kSeatX[k], 2.95f, 1.0f});
        marker.transform().set_euler({0, 0, 90});
        marker.transform().set_local_scale({0.6f, 0.6f, 1});
        auto& markerSprite = marker.add<engine::Sprite>();
        markerSprite.image = std::string(engine::pictures::arrow);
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

    // Hearts: the local player's three at the bottom, then three above each seat.
    for (int i = 0; i < 15; ++i) {
        const int seat = i / 3;
        const float x = seat == 0 ? -7.0f + 0.6f * static_cast<float>(i)
                                  : kSeatX[seat - 1] - 0.5f + 0.5f * static_cast<float>(i % 3);
        const float y = seat == 0 ? -4.3f : 4.78f;
        auto& h = Make(scene, fmt::format("Heart{}", i), {x, y, 0.5f});
        h.add<engine::Sprite>().image = std::string(engine::pictures::heart);
        h.transform().set_local_scale({0.25f, 0.25f, 1});
        h.add<engine::Animation>().play_automatically = false;
        table.Hearts_[static_cast<std::size_t>(i)] = &h;
    }

    // The 32 cards, in deck-table order: object i shows the card of deck index i.
    for (int i = 0; i < 32; ++i) {
        auto& c = Make(scene, fmt::format("Card{}", i), {-7.33f, 1.0f, 0.0f});
        static constexpr int kRank[8] = {6, 7, 5, 8, 4, 3, 2, 1}; // rank codes by block of four
        c.add<engine::Sprite>().image = engine::pictures::card(i % 4 + 1, kRank[i / 4]);
        c.transform().set_local_scale({40, 40, 40});
        table.Cards2[static_cast<std::size_t>(i)] = &c;
    }
    table.Stapel = &Make(scene, "Stapel", {-7.33f, 1.0f, 0.61f});
    table.Stapel->add<engine::Sprite>().image = std::string(engine::pictures::card_back);
    table.Stapel->transform().set_local_scale({40, 40, 1});

    table.rotateClip_ = FlipClip(0, 180);
    // The card and knock sounds by the names the engine's audio knows them.
    table.KartenNehmen = std::string(engine::sounds::card);
    table.knock = std::string(engine::sounds::knock);
    table.rotateBackClip_ = FlipClip(180, 0);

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

    // The round-end panel. It sits in the lower right corner, clear of the hands that the round
    // end lays out in columns below the seats, of the middle beside them and of the player's own
    // hand, so the player reads the places next to the cards that made them.
    auto& panel = Make(scene, "RoundEndGameObject");
    panel.add<engine::Image>().image = engine::pictures::panel(look);
    OnScreen(panel, kRoundEndPanel.x, kRoundEndPanel.y, kRoundEndPanel.w, kRoundEndPanel.h);
    panel.transform().set_local_scale({0, 0, 0});
    table.RoundEndGameObject = &panel;
    // The panel's picture lets the table show through; its texts need a quiet ground. The
    // filling stays inside the frame's rounded corners.
    const engine::Color ground = look == 0 ? kOldPanelGround : kNewPanelGround;
    const engine::Color ink = look == 0 ? kOldPanelInk : engine::Color::white();
    const float inset = look == 0 ? 5 : 11;
    constexpr float pw = kRoundEndPanel.w, centre = pw / 2;
    kit::Ground(scene, "RoundEndGameObjectFill", panel, pw, kRoundEndPanel.h, inset, ground);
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
        engine::pictures::button(look));
    table.Continue = &cont;
    table.ContinueButtonText_ = &kit::Caption(scene, "ContinueButtonText", cont, 0.7f);
    table.ContinueB1T = table.ContinueButtonText_;
    auto& contIn = kit::Placed(scene, "ContinueInText", &panel, centre, buttonsY, pw - 24, 48);
    table.ContinueInText = &contIn.add<engine::Text>();
    table.ContinueInText->color = ink;
    contIn.transform().set_local_scale({0, 0, 0});
    // Shown at 1.342282 times its size: drawn 365 wide, inside the panel's frame.
    auto& alt = kit::Placed(scene, "AlternativButtons", &panel, centre, buttonsY, 272, 40);
    alt.transform().set_local_scale({0, 0, 0});
    table.AlternativButtons = &alt;
    auto& restart = kit::Button(
        scene, "RestartButton", &alt, 67, 20, 130, 40, [&table] { table.Restart(); },
        engine::pictures::button(look));
    table.ContinueB2T = &kit::Caption(scene, "RestartButtonText", restart, 0.7f);
    auto& endMenu = kit::Button(
        scene, "GameEndToMenuButton", &alt, 205, 20, 130, 40, [&table] { table.continue_Click(); },
        engine::pictures::button(look));
    table.GameEndToMenuBT = &kit::Caption(scene, "GameEndToMenuText", endMenu, 0.7f);

    // The local player's controller and its action panel.
    GameObject& playerObj = Make(scene, "Player");
    playerControll& pc = playerObj.add<playerControll>();
    pc.mainstapel = &table;
    auto& control = Make(scene, "Control");
    pc.Control_ = &control;
    static constexpr float kHandX[3] = {-3.0f, -0.26f, 2.45f};
    static constexpr float kMidX[3] = {-3.0f, 1.0f, 5.0f};
    std::array<GameObject*, 7> disable{};
    auto& knockBtn = kit::Button(
        scene, "KlopfenButton", &control, 1140, 470, 240, 64, [&pc] { pc.Klopfen(); },
        engine::pictures::button(look));
    table.KnockBT = &kit::Caption(scene, "KlopfenButtonText", knockBtn, 0.7f);
    disable[0] = &knockBtn;
    const std::array<std::function<void()>, 3> own = {[&pc] { pc.Mycard1_Click(); },
                                                      [&pc] { pc.Mycard2_Click(); },
                                                      [&pc] { pc.Mycard3_Click(); }};
    const std::array<std::function<void()>, 3> mid = {[&pc] { pc.MidCard1_Click(); },
                                                      [&pc] { pc.MidCard2_Click(); },
                                                      [&pc] { pc.MidCard3_Click(); }};
    std::array<engine::Image*, 3> ownHi{}, midHi{};
    for (int i = 0; i < 3; ++i) {
        const auto u = static_cast<std::size_t>(i);
        auto& o = Make(scene, fmt::format("MyCard{}", i + 1), {}, &control);
        OverWorld(o, kHandX[i], -3.0f, 1.225f, 1.75f);
        AddButton(o, own[u]);
        ownHi[u] = &o.add<engine::Image>();
        ownHi[u]->color = {1, 1, 1, 0};
        disable[1 + u] = &o;
        auto& m = Make(scene, fmt::format("MidCard{}", i + 1), {}, &control);
        OverWorld(m, kMidX[i], 0.82f, 1.4f, 2.0f);
        AddButton(m, mid[u]);
        midHi[u] = &m.add<engine::Image>();
        midHi[u]->color = {1, 1, 1, 0};
        disable[4 + u] = &m;
    }
    pc.MyCard1 = ownHi[0];
    pc.MyCard2 = ownHi[1];
    pc.MyCard3 = ownHi[2];
    pc.MidCard1 = midHi[0];
    pc.MidCard2 = midHi[1];
    pc.MidCard3 = midHi[2];
    pc.ButtonToDisable_ = disable;
    auto& allBtn = kit::Button(
        scene, "AlleTauschenButton", &control, 1140, 550, 240, 64, [&pc] { pc.AlleTauschen(); },
        engine::pictures::button(look));
    pc.AlleTauschenBText_ = &kit::Caption(scene, "AlleTauschenButtonText", allBtn, 0.7f);
    auto& passBtn = kit::Button(
        scene, "SchiebenButton", &control, 1140, 630, 240, 64, [&pc] { pc.Schieben(); },
        engine::pictures::button(look));
    pc.SchiebenBText_ = &kit::Caption(scene, "SchiebenButtonText", passBtn, 0.7f);
    // Keyboard play: the focus frame lies on the action panel, so it is seen only with it.
    auto& focus = Make(scene, "KeyFocus", {}, &control);
    KeyboardPlay& keys = focus.add<KeyboardPlay>();
    keys.panel = &control;
    keys.items = {disable[1], disable[2], disable[3], disable[4], disable[5],
                  disable[6], &knockBtn,  &allBtn,    &passBtn};
    keys.frame = &focus;
    {
        auto& r = focus.add<engine::RectTransform>();
        r.anchor = {0, 0};
        r.raycast = false;
        const std::array<engine::Vec2, 4> anchors{{{0.5f, 0}, {0.5f, 1}, {0, 0.5f}, {1, 0.5f}}};
        for (std::size_t i = 0; i < 4; ++i) {
            auto& bar = Make(scene, fmt::format("KeyFocusEdge{}", i), {}, &focus);
            auto& br = bar.add<engine::RectTransform>();
            br.anchor = anchors[i];
            br.raycast = false;
            bar.add<engine::Image>().color = kFocusColour;
            keys.edges[i] = &br;
        }
        focus.set_active(false);
    }
    auto& info = Make(scene, "InfoText", {0, -0.85f, -1});
    pc.InfoText_ = &AddText(info, true);
    info.transform().set_local_scale({0, 0, 0});
    table.InfoText = pc.InfoText_;
    pc.AutomaticWipe_ = &AddText(Make(scene, "AutomaticWipe", {0, -1.85f, -1}), true);
    pc.AutomaticWipe_->size = 0.75f;
    auto& emoteBtn = Make(scene, "EmoteButton");
    emoteBtn.set_active(false);
    pc.EmoteButton = &emoteBtn;
    auto& emoteMenu = Make(scene, "EmoteMenue");
    emoteMenu.set_active(false);
    pc.EmoteMenue = &emoteMenu;

    // The quit dialog and the buttons around the table.
    auto& quit = Make(scene, "QuitPanel");
    quit.add<engine::Image>().image = engine::pictures::panel(look);
    OnScreen(quit, 640, 360, 560, 280);
    quit.transform().set_local_scale({0, 0, 0});
    pc.QuitPanel = &quit;
    kit::Ground(scene, "QuitPanelFill", quit, 560, 280, inset, ground);
    auto& quitText = kit::Placed(scene, "QuitText", &quit, 280, 90, 500, 80);
    table.QuitText = &quitText.add<engine::Text>();
    table.QuitText->color = ink;
    auto& yes = kit::Button(
        scene, "JAButton", &quit, 150, 210, 200, 64, [&pc] { pc.JAClick_(); },
        engine::pictures::button(look));
    table.YesBT = &kit::Caption(scene, "JAButtonText", yes, 0.7f);
    auto& no = kit::Button(
        scene, "NEINButton", &quit, 410, 210, 200, 64, [&pc] { pc.NEINClick_(); },
        engine::pictures::button(look));
    table.NoBT = &kit::Caption(scene, "NEINButtonText", no, 0.7f);
    auto& toMenu = kit::Button(
        scene, "ToMenuButton", nullptr, 100, 40, 180, 56, [&pc] { pc.BackClick_(); },
        engine::pictures::menu_button(look));
    table.ToMenuBT = &kit::Caption(scene, "ToMenuButtonText", toMenu, 0.7f);
    table.SettingsImage = &toMenu;
    for (int i = 0; i < 6; ++i)
        table.ActionButtons[static_cast<std::size_t>(i)] = nullptr;
    table.ActionButtons[0] = &knockBtn;
    table.ActionButtons[1] = &allBtn;
    table.ActionButtons[2] = &passBtn;

    table.OldAB = engine::pictures::button(0);
    table.OldMB = engine::pictures::menu_button(0);
    table.OldRahmen = engine::pictures::frame(0);

    engine::Engine& eng = scene.engine();
    // An online game plays over the room the waiting room started it in.
    RoomNetwork* room = nullptr;
    if (hooks.online && settings::read(eng.store(), settings::keys::ONLINEGAme) == "1") {
        room = &Make(scene, "Network").add<RoomNetwork>(*hooks.online, table, pc);
        table.Net = room;
    }
    table.Bind(eng, scene);
    table.Awake();
    scene.on_start([&pc, &table, room] {
        // The views exist before the table starts, so that what it sends at its start goes out;
        // nothing is delivered to them before the first frame.
        if (room) room->Open();
        pc.Start();
        table.Start();
        if (room) room->CheckStillInRoom();
        ShowNamePlates(table, table.Scene());
    });
    // The back key is read every frame; without input a skipping loop has nothing to run.
    scene.on_frame([&pc] { pc.Update(); }, [&eng] { return eng.back_pressed(); });
    scene.on_fixed(
        [&pc, &table] {
            pc.FixedUpdate();
            table.FixedUpdate();
        },
        [&table] { return playerControll::Timerstart || table.Timerstart || table.OnlineGame; });
    // Labels that follow the table, written when what they should say has changed (the gates
    // tell a loop that skips idle frames; a loop that runs every frame runs the callbacks
    // anyway, so they check for themselves).
    if (handValue) {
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
    auto knockerStale = [&table, &knockerText, knockPulse] {
        return knockPulse && knockPulse->is_playing() && TurnSeatName(table) != knockerText.text;
    };
    scene.on_frame(
        [&table, &knockerText, knockerStale] {
            if (knockerStale()) knockerText.text = TurnSeatName(table);
        },
        knockerStale);
    scene.on_frame(
        [&keys] {
            if (keys.NeedsRefresh()) keys.Refresh();
        },
        [&keys] { return keys.NeedsRefresh(); });
    // Keys go to the keyboard play of whatever game scene is loaded; taps as the engine takes
    // them without a handler.
    eng.set_input_handler([&eng](const engine::InputEvent& e) {
        if (e.kind == engine::InputEvent::Kind::Key) {
            engine::Scene* s = eng.scene();
            GameObject* o = s ? s->find("KeyFocus") : nullptr;
            if (auto* k = o ? o->get<KeyboardPlay>() : nullptr) k->Key(eng, e.key);
        } else if (e.kind == engine::InputEvent::Kind::Tap && !e.target.empty()) {
            eng.click(e.target);
        }
    });
    PumpEachFrame(scene, hooks.online);
}

main* FindTable(engine::Scene& scene) {
    auto* o = scene.find("Table");
    return o ? o->get<main>() : nullptr;
}

playerControll* FindPlayerController(engine::Scene& scene) {
    auto* o = scene.find("Player");
    return o ? o->get<playerControll>() : nullptr;
}
