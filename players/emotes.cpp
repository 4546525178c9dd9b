// Emotes of an online game: a player picks one of eight pictures and every peer, the sender
// too, pops it up over that player's seat for a second.
#include "players/playerControll.hpp"

#include "engine/animation.hpp"
#include "table/main.hpp"

#include <memory>

void playerControll::OpenEmoteMenu() {
    if (staticEmoteMenue) staticEmoteMenue->set_active(!staticEmoteMenue->active_self());
}

void playerControll::SendEmote(int index) {
    main* t = MainStapelStatic;
    if (t && t->Net) t->Net->PlayerRpc("ShowEmote", RpcTarget::All, {Playernumber, index});
    if (staticEmoteMenue) staticEmoteMenue->set_active(false);
}

void playerControll::Emote1Selected() {
    SendEmote(0);
}
void playerControll::Emote2Selected() {
    SendEmote(1);
}
void playerControll::Emote3Selected() {
    SendEmote(2);
}
void playerControll::Emote4Selected() {
    SendEmote(3);
}
void playerControll::Emote5Selected() {
    SendEmote(4);
}
void playerControll::Emote6Selected() {
    SendEmote(5);
}
void playerControll::Emote7Selected() {
    SendEmote(6);
}
void playerControll::Emote8Selected() {
    SendEmote(7);
}

void playerControll::ShowEmote(int Player, int Emote) {
    // Both numbers come from another peer: anything outside the seats and pictures is dropped.
    if (Player < 1 || Player > 4 || Emote < 0 || Emote > 7) {
        if (MainStapelStatic)
            MainStapelStatic->Log().warning("ShowEmote: no seat {} or emote {}", Player, Emote);
        return;
    }
    GameObject* holder = PlayerEmote[static_cast<std::size_t>(Player - 1)];
    if (!holder) return;
    if (auto* im = holder->get<engine::Image>())
        im->image = Emotes[static_cast<std::size_t>(Emote)];

    // Grows to 0.35 in 0.2 s, stays until 0.9 s and is gone at 1.1 s.
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = "PLayEmote" + std::to_string(Player) + std::to_string(Emote);
    clip->wrap = engine::WrapMode::Once;
    const engine::Curve pop({{0.0f, 0.0f}, {0.2f, 0.35f}, {0.9f, 0.35f}, {1.1f, 0.0f}});
    clip->set_curve(engine::AnimProperty::ScaleX, pop);
    clip->set_curve(engine::AnimProperty::ScaleY, pop);
    auto* anim = holder->get<engine::Animation>();
    if (!anim) {
        anim = &holder->add<engine::Animation>();
        anim->play_automatically = false;
    }
    anim->add_clip(clip, clip->name);
    anim->play(clip->name);
}
