#pragma once

#include "engine/task.hpp"
#include "players/levels/choice.hpp"
#include "players/levels/level.hpp"

#include <cstdint>
#include <string>
#include <vector>

class main;
namespace engine {
class GameObject;
}

// A computer player: a plain object owned by the table, one per computer seat.
class PlayerKI {
public:
    explicit PlayerKI(main* table);

    int ExchangeAllTask = 0;
    int Lives = -1;
    bool hasExchangeAllCards = false;
    bool assinthemid = false;
    int Tasknumber = 0;
    int Playernumber = -1;
    int midcardpos = 0;
    int Double_Typ = 0;
    int Double_color = 0;
    main* mainstapel = nullptr;
    int Card1 = -1, Card2 = -1, Card3 = -1;
    bool hasDosomething = false;
    int cardtoscwisch = 0;
    int Mycardtoscwisch = 0;
    // How well this seat plays; Normal runs the procedure below.
    ki::Level Level = ki::kDefaultLevel;
    // Where a tool collects the processor time of each Strong decision, in nanoseconds; null:
    // nowhere.
    std::vector<std::int64_t>* DecisionNanos = nullptr;

    // The turn.
    void DoSomething();
    void do_Next_Task();
    void StarTimerToDelete(int time, engine::GameObject* anim, bool knock);
    engine::Task TimerToDelete(int time, engine::GameObject* anim, bool knock);

    // The decision of a normal turn and its evaluations.
    void Checkdeck();
    int mypoints() const;
    int midpoints() const;
    void checkmidcardscolor();
    void swisch(int midcard, int midcardnumber);
    void ExchangeAll();
    void Klopfen();
    void schieben();
    float GetPoints() const;

private:
    // The Easy and Strong levels: decide from an observation, then play it.
    void PlayLevel();
    void Play(const ki::Choice& c);
    void SingleExchange(int slot);
    int& Slot(int slot);
};
