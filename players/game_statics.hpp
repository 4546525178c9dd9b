#pragma once

#include <array>
#include <cstdint>

class main;
class playerControll;
namespace engine {
class GameObject;
struct Text;
struct Image;
} // namespace engine

// The game's class-wide state (playerControll's statics and the table's arrow) as one value.
// They are per thread; a harness that runs several apps in turn on one thread gives each its
// own copy: Take() before another app runs, Put() back before this one runs again.
struct GameStatics {
    int Card1 = 0, Card2 = 0, Card3 = 0;
    int Tasknumber = 0;
    int mycardnumber = 0;
    int Mydcard_Select = -1;
    int Midcard_Select = -1;
    int ExchangeAllTask = 0;
    bool hasExchangeAllCards = false;
    int Lives = 3;
    int Playernumber = 0;
    main* MainStapelStatic = nullptr;
    engine::GameObject* Control = nullptr;
    engine::Text* SchiebenBText = nullptr;
    engine::Text* AlleTauschenBText = nullptr;
    std::array<engine::GameObject*, 7> ButtonToDisable{};
    engine::Text* InfoText = nullptr;
    engine::Image* MyCard1_ = nullptr;
    engine::Image* MyCard2_ = nullptr;
    engine::Image* MyCard3_ = nullptr;
    engine::Image* MidCard1_ = nullptr;
    engine::Image* MidCard2_ = nullptr;
    engine::Image* MidCard3_ = nullptr;
    bool Timerstart = false;
    std::int64_t TimerstartTime = 0;
    engine::Text* AutomaticWipe = nullptr;
    engine::GameObject* StaticEmoteButton = nullptr;
    engine::GameObject* staticEmoteMenue = nullptr;
    playerControll* Instance = nullptr;
    engine::GameObject* Pfeil_ = nullptr;

    // What this thread holds now.
    static GameStatics Take();
    // The same into this value, in place (a harness that swaps apps at every step does it often).
    void Save();
    // Makes this the thread's state.
    void Put() const;
};
