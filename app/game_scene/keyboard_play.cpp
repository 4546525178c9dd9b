#include "app/game_scene/parts.hpp"

#include "app/scene_kit.hpp"

#include "engine/engine.hpp"

#include <fmt/format.h>

namespace game_scene {
namespace {
using engine::GameObject;
using kit::Make;

// The colour of the keyboard focus frame.
constexpr engine::Color kFocusColour{1, 0.85f, 0.2f, 1};

// The keys by their engine names, as InputEvent::key brings them.
constexpr int kKeyTab = engine::key::tab, kKeyReturn = engine::key::enter,
              kKeySpace = engine::key::space;
constexpr int kKeyRight = engine::key::right, kKeyLeft = engine::key::left,
              kKeyDown = engine::key::down, kKeyUp = engine::key::up,
              kKeyPadEnter = engine::key::pad_enter;

} // namespace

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

KeyboardPlay& BuildKeyboardPlay(engine::Scene& scene, GameObject& control,
                                const ActionItems& items) {
    // Keyboard play: the focus frame lies on the action panel, so it is seen only with it.
    auto& focus = Make(scene, "KeyFocus", {}, &control);
    KeyboardPlay& keys = focus.add<KeyboardPlay>();
    keys.panel = &control;
    keys.items = items;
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
    return keys;
}

void BindKeyboardPlay(engine::Scene& scene, KeyboardPlay& keys) {
    engine::Engine& eng = scene.engine();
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
}

} // namespace game_scene
