#pragma once

#include "engine/object.hpp"
#include "engine/task.hpp"
#include "engine/widgets.hpp"

#include <array>
#include <cstdint>
#include <string>

class main;

// The local human player's controller. Its turn state is class-wide so the table and the remote
// calls reach it without an object; class-wide means per engine instance (one per thread).
class playerControll : public engine::Component {
public:
    using GameObject = engine::GameObject;

    // --- class-wide -----------------------------------------------------------------------------
    static constinit thread_local int Card1, Card2, Card3;
    static constinit thread_local int Tasknumber;
    static constinit thread_local int mycardnumber;
    static constinit thread_local int Mydcard_Select;
    static constinit thread_local int Midcard_Select;
    static constinit thread_local int ExchangeAllTask;
    static constinit thread_local bool hasExchangeAllCards;
    static constinit thread_local int Lives;
    static constinit thread_local int Playernumber;
    static constinit thread_local main* MainStapelStatic;
    static constinit thread_local GameObject* Control;
    static constinit thread_local engine::Text* SchiebenBText;
    static constinit thread_local engine::Text* AlleTauschenBText;
    static constinit thread_local std::array<GameObject*, 7> ButtonToDisable;
    static constinit thread_local engine::Text* InfoText;
    static constinit thread_local engine::Image* MyCard1_;
    static constinit thread_local engine::Image* MyCard2_;
    static constinit thread_local engine::Image* MyCard3_;
    static constinit thread_local engine::Image* MidCard1_;
    static constinit thread_local engine::Image* MidCard2_;
    static constinit thread_local engine::Image* MidCard3_;
    static constinit thread_local bool Timerstart;
    static constinit thread_local std::int64_t TimerstartTime;
    // An online turn passes by itself this long after it began, unless the player acts.
    static constexpr std::int64_t kAutomaticPassMs = 22000;
    static constinit thread_local engine::Text* AutomaticWipe;
    static constinit thread_local GameObject* StaticEmoteButton;
    static constinit thread_local GameObject* staticEmoteMenue;
    static constinit thread_local playerControll* Instance;

    // --- instance fields the scene wires ---------------------------------------------------------
    main* mainstapel = nullptr;
    GameObject* Control_ = nullptr;
    engine::Text* SchiebenBText_ = nullptr;
    engine::Text* AlleTauschenBText_ = nullptr;
    std::array<GameObject*, 7> ButtonToDisable_{};
    engine::Text* InfoText_ = nullptr;
    engine::Image* MyCard1 = nullptr;
    engine::Image* MyCard2 = nullptr;
    engine::Image* MyCard3 = nullptr;
    engine::Image* MidCard1 = nullptr;
    engine::Image* MidCard2 = nullptr;
    engine::Image* MidCard3 = nullptr;
    engine::Text* AutomaticWipe_ = nullptr;
    GameObject* EmoteButton = nullptr;
    GameObject* EmoteMenue = nullptr;
    GameObject* QuitPanel = nullptr; // the quit dialog `CloseI`
    // A second action panel for wide screens; the scene start never uses it.
    GameObject* Control2 = nullptr;
    // The eight emote pictures (picture names) and one picture holder per seat 1..4.
    std::array<std::string, 8> Emotes{};
    std::array<GameObject*, 4> PlayerEmote{};

    // --- class-wide operations
    // ---------------------------------------------------------------------
    static void YourTurn();
    static void DoNext();
    static float GetPoints();
    static void SetPoints();
    static void ShowKnockRPC();
    static void showWipeRPC();
    static int mycardpos();
    // Resets the class-wide state of this engine instance (scene start).
    static void ResetStatics();

    // --- handlers the scene binds
    // ----------------------------------------------------------------------
    void Start();
    void Update();
    void FixedUpdate();
    void Mycard1_Click();
    void Mycard2_Click();
    void Mycard3_Click();
    void MidCard1_Click();
    void MidCard2_Click();
    void MidCard3_Click();
    void AlleTauschen();
    void Schieben();
    void Klopfen();
    void BackClick_();
    void JAClick_();
    void NEINClick_();
    void OpenEmoteMenu();
    void Emote1Selected();
    void Emote2Selected();
    void Emote3Selected();
    void Emote4Selected();
    void Emote5Selected();
    void Emote6Selected();
    void Emote7Selected();
    void Emote8Selected();
    // Remote-call handler: seat `Player` 1..4 sent emote `Emote` 0..7.
    void ShowEmote(int Player, int Emote);

    void StarTimerToDelete(int time, GameObject* anim, bool knock);
    engine::Task TimerToDelete(int time, GameObject* anim, bool knock);
    void ShowKnock();
    void showWipe();

private:
    void OwnCardClick(int slot);
    void MidCardClick(int slot);
    void RunExchange();
    void SendEmote(int index);
};
