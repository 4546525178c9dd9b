#include "app/game_scene/parts.hpp"

#include "app/scene_kit.hpp"

#include "engine/engine.hpp"

#include <fmt/format.h>

#include <vector>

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

bool IsTake(int key) {
    return key == kKeyReturn || key == kKeyPadEnter || key == kKeySpace;
}

// A focus frame over one of a panel's controls, moved with the arrow keys (or Tab) and taken
// with Enter or Space. Each time the panel comes up the focus starts again on its first usable
// control, so a key held over from the last showing does not take an action it did not mean.
class FocusRing {
public:
    FocusRing(GameObject& panel, GameObject& frame, std::array<engine::RectTransform*, 4> edges,
              std::vector<GameObject*> items)
        : panel_(&panel), frame_(&frame), edges_(edges), items_(std::move(items)) {}

    bool Shown() const { return panel_->shown(); }
    bool Clickable(int i) const {
        const GameObject* o = items_[static_cast<std::size_t>(i)];
        const auto* b = o ? o->get<engine::Button>() : nullptr;
        return b && b->interactable && o->shown();
    }
    GameObject& Item(int i) const { return *items_[static_cast<std::size_t>(i)]; }
    int Focus() const { return focus_; }
    void SetFocus(int i) { focus_ = i; }

    // The panel came up or went since it was last looked at, or the frame is not where it
    // belongs: a new turn made its control unusable, or it is new.
    bool Stale() const {
        const bool shown = Shown();
        return shown != wasShown_ ||
               (shown && (!frame_->active() || placed_ != focus_ || !Clickable(focus_)));
    }
    // Follows the panel's showing; with `frame` the frame is put in place too.
    void Sync(bool frame) {
        const bool shown = Shown();
        if (shown && !wasShown_) {
            focus_ = First();
            placed_ = -1;
        }
        wasShown_ = shown;
        if (shown && frame) Refresh();
    }
    void Refresh() {
        if (!Clickable(focus_)) focus_ = Next(focus_, 1);
        if (focus_ < 0) {
            focus_ = 0;
            frame_->set_active(false);
            placed_ = -1;
            return;
        }
        Place();
    }
    void Move(int d) {
        if (Clickable(focus_) && placed_ == focus_ && frame_->active()) {
            if (const int i = Next(focus_, d); i >= 0) focus_ = i;
        }
        Refresh();
    }
    // Takes the focused control as a tap would.
    void Take(engine::Engine& eng) {
        Refresh();
        if (Clickable(focus_)) eng.click(Item(focus_).name());
    }
    void Place() {
        GameObject& target = Item(focus_);
        const auto* r0 = target.get<engine::RectTransform>();
        auto* r = frame_->get<engine::RectTransform>();
        if (!r0 || !r) return;
        // The frame lies beside its control, so it shares its place and its scale.
        if (target.parent() && frame_->parent() != target.parent())
            frame_->set_parent(target.parent());
        constexpr float margin = 6, edge = 4;
        r->offset = r0->offset;
        r->size = {r0->size.x + 2 * margin, r0->size.y + 2 * margin};
        const float w = r->size.x, h = r->size.y;
        edges_[0]->size = {w, edge};
        edges_[1]->size = {w, edge};
        edges_[2]->size = {edge, h};
        edges_[3]->size = {edge, h};
        frame_->set_active(true);
        placed_ = focus_;
    }

private:
    int Count() const { return static_cast<int>(items_.size()); }
    int First() const {
        for (int i = 0; i < Count(); ++i)
            if (Clickable(i)) return i;
        return 0;
    }
    // The next usable control from `from` in direction `d`, `from` itself last; -1 if none.
    int Next(int from, int d) const {
        const int n = Count();
        for (int k = 1; k <= n; ++k) {
            const int i = ((from + d * k) % n + n) % n;
            if (Clickable(i)) return i;
        }
        return -1;
    }

    GameObject* panel_;
    GameObject* frame_;
    std::array<engine::RectTransform*, 4> edges_;
    std::vector<GameObject*> items_;
    int focus_ = 0;
    int placed_ = -1;
    bool wasShown_ = false;
};

// A focus frame of four bars, inactive until a key places it.
FocusRing MakeRing(engine::Scene& scene, const std::string& name, GameObject& panel,
                   std::vector<GameObject*> items) {
    auto& focus = Make(scene, name, {}, &panel);
    auto& r = focus.add<engine::RectTransform>();
    r.anchor = {0, 0};
    r.raycast = false;
    const std::array<engine::Vec2, 4> anchors{{{0.5f, 0}, {0.5f, 1}, {0, 0.5f}, {1, 0.5f}}};
    std::array<engine::RectTransform*, 4> edges{};
    for (std::size_t i = 0; i < 4; ++i) {
        auto& bar = Make(scene, fmt::format("{}Edge{}", name, i), {}, &focus);
        auto& br = bar.add<engine::RectTransform>();
        br.anchor = anchors[i];
        br.raycast = false;
        bar.add<engine::Image>().color = kFocusColour;
        edges[i] = &br;
    }
    focus.set_active(false);
    return {panel, focus, edges, std::move(items)};
}

} // namespace

// Keyboard play at the table: on the action panel a focus frame and a key of its own for each
// control, on the round-end panel a focus frame over its buttons. Every key goes through the
// control's button as a tap would, so what a tap may not do (a control of later turns in the
// round's first turn, the panel hidden) a key may not do either.
class KeyboardPlay final : public engine::Component {
public:
    KeyboardPlay(FocusRing action, FocusRing roundEnd)
        : action_(std::move(action)), roundEnd_(std::move(roundEnd)) {}

    // Whether the key was one of the panels'.
    bool Key(engine::Engine& eng, int key) {
        // The quit dialog over the table takes its own taps: no key plays the panels under it.
        if (const engine::Scene* s = eng.scene()) {
            const GameObject* quit = s->find("QuitPanel");
            if (quit && quit->shown()) return false;
        }
        for (FocusRing* ring : {&roundEnd_, &action_})
            ring->Sync(false);
        if (roundEnd_.Shown()) return RingKey(eng, roundEnd_, key);
        if (!action_.Shown()) return false;
        if (const int direct = DirectItem(key); direct >= 0) {
            used_ = true;
            if (!action_.Clickable(direct)) return true;
            action_.SetFocus(direct);
            action_.Place();
            eng.click(action_.Item(direct).name());
            return true;
        }
        return RingKey(eng, action_, key);
    }
    bool NeedsRefresh() const { return used_ && (action_.Stale() || roundEnd_.Stale()); }
    void Refresh() {
        action_.Sync(true);
        roundEnd_.Sync(true);
    }

private:
    bool RingKey(engine::Engine& eng, FocusRing& ring, int key) {
        if (key == kKeyLeft || key == kKeyUp) {
            ring.Move(-1);
        } else if (key == kKeyRight || key == kKeyDown || key == kKeyTab) {
            ring.Move(1);
        } else if (IsTake(key)) {
            ring.Take(eng);
        } else {
            return false;
        }
        used_ = true;
        return true;
    }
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

    FocusRing action_;
    FocusRing roundEnd_;
    bool used_ = false; // the frames appear once the player has used a key at the table
};

KeyboardPlay& BuildKeyboardPlay(engine::Scene& scene, GameObject& control, const ActionItems& items,
                                const RoundEndPanel& roundEnd) {
    // The action panel's frame lies on it, so it is seen only with it; so does the round end's.
    FocusRing action =
        MakeRing(scene, "KeyFocus", control, std::vector<GameObject*>(items.begin(), items.end()));
    FocusRing end =
        MakeRing(scene, "RoundEndKeyFocus", roundEnd.panel,
                 std::vector<GameObject*>(roundEnd.items.begin(), roundEnd.items.end()));
    return Make(scene, "KeyboardPlay").add<KeyboardPlay>(std::move(action), std::move(end));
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
            GameObject* o = s ? s->find("KeyboardPlay") : nullptr;
            if (auto* k = o ? o->get<KeyboardPlay>() : nullptr) k->Key(eng, e.key);
        } else if (e.kind == engine::InputEvent::Kind::Tap && !e.target.empty()) {
            eng.click(e.target);
        }
    });
}

} // namespace game_scene
