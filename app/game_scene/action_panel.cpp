/*
 * Builds the local player's controller and the controls that call it: three hand cards, three
 * middle cards and the knock, AlleTauschen and Schieben buttons. Each control's handler calls a
 * method of the controller, while the controller and the table keep pointers to objects made here.
 * The returned ActionPanel hands the controller and the ordered controls on to later builders,
 * among them BuildPlayerTexts, which adds the controller's texts and emote objects.
 */
#include "app/game_scene/parts.hpp"

#include "app/scene_kit.hpp"

#include "art/pictures.hpp"
#include "players/playerControll.hpp"
#include "table/main.hpp"

#include <fmt/format.h>

#include <functional>

namespace game_scene {
using engine::GameObject;
using kit::AddButton;
using kit::AddText;
using kit::Make;
using kit::OverWorld;

ActionPanel BuildActionPanel(engine::Scene& scene, main& table, int look) {
    // The local player's controller and its action panel.
    GameObject& playerObj = Make(scene, "Player");
    playerControll& pc = playerObj.add<playerControll>();
    pc.mainstapel = &table;
    auto& control = Make(scene, "Control");
    pc.Control_ = &control;
    static constexpr float kHandX[3] = {-3.0f, -0.26f, 2.45f};
    static constexpr float kMidX[3] = {-3.0f, 1.0f, 5.0f};
    // Slot 0 is the knock button, 1 to 3 the hand cards, 4 to 6 the middle cards; the AlleTauschen
    // and Schieben buttons are left out.
    std::array<GameObject*, 7> disable{};
    auto& knockBtn = kit::Button(
        scene, "KlopfenButton", &control, 1140, 470, 240, 64, [&pc] { pc.Klopfen(); },
        art::pictures::button(look));
    table.KnockBT = &kit::Caption(scene, "KlopfenButtonText", knockBtn, 0.7f);
    disable[0] = &knockBtn;
    // The handlers hold the controller by reference, so it has to live as long as the buttons do.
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
        // The height -3 equals kOwnHandY in the notices code, where the hand cards come to rest;
        // change the two together.
        OverWorld(o, kHandX[i], -3.0f, 1.225f, 1.75f);
        AddButton(o, own[u]);
        ownHi[u] = &o.add<engine::Image>();
        // Alpha 0: the image starts fully transparent, so the card beneath it stays visible.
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
        art::pictures::button(look));
    pc.AlleTauschenBText_ = &kit::Caption(scene, "AlleTauschenButtonText", allBtn, 0.7f);
    auto& passBtn = kit::Button(
        scene, "SchiebenButton", &control, 1140, 630, 240, 64, [&pc] { pc.Schieben(); },
        art::pictures::button(look));
    pc.SchiebenBText_ = &kit::Caption(scene, "SchiebenButtonText", passBtn, 0.7f);
    for (int i = 0; i < 6; ++i)
        table.ActionButtons[static_cast<std::size_t>(i)] = nullptr;
    table.ActionButtons[0] = &knockBtn;
    table.ActionButtons[1] = &allBtn;
    table.ActionButtons[2] = &passBtn;
    // The order counts, because keyboard play picks controls by index: key '4' takes item 3, the
    // first middle card, and 'k' takes item 6, the knock button. It differs from the order in
    // disable, where the knock button comes first.
    return {pc,
            control,
            {disable[1], disable[2], disable[3], disable[4], disable[5], disable[6], &knockBtn,
             &allBtn, &passBtn}};
}

void BuildPlayerTexts(engine::Scene& scene, main& table, playerControll& pc) {
    auto& info = Make(scene, "InfoText", {0, -0.85f, -1});
    pc.InfoText_ = &AddText(info, true);
    // Zero scale keeps the text unseen at first, though its object stays active.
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
}

} // namespace game_scene
