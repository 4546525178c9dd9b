/*
 * Copies the game's class-wide state between the running thread and a GameStatics value. Each
 * pairs every field with its static, and the callable passed in decides which side is written.
 * Pointers are copied as they are, so the objects behind them must still exist when Put restores
 * them.
 */
#include "players/game_statics.hpp"

#include "players/playerControll.hpp"
#include "table/main.hpp"

// One list of the fields for both directions, so that a new static cannot be kept in one only.
template <class Statics, class Fields> static void Each(Statics& s, Fields&& f) {
    using pc = playerControll;
    f(s.Card1, pc::Card1);
    f(s.Card2, pc::Card2);
    f(s.Card3, pc::Card3);
    f(s.Tasknumber, pc::Tasknumber);
    f(s.mycardnumber, pc::mycardnumber);
    f(s.Mydcard_Select, pc::Mydcard_Select);
    f(s.Midcard_Select, pc::Midcard_Select);
    f(s.ExchangeAllTask, pc::ExchangeAllTask);
    f(s.hasExchangeAllCards, pc::hasExchangeAllCards);
    f(s.Lives, pc::Lives);
    f(s.Playernumber, pc::Playernumber);
    f(s.MainStapelStatic, pc::MainStapelStatic);
    f(s.Control, pc::Control);
    f(s.SchiebenBText, pc::SchiebenBText);
    f(s.AlleTauschenBText, pc::AlleTauschenBText);
    f(s.ButtonToDisable, pc::ButtonToDisable);
    f(s.InfoText, pc::InfoText);
    f(s.MyCard1_, pc::MyCard1_);
    f(s.MyCard2_, pc::MyCard2_);
    f(s.MyCard3_, pc::MyCard3_);
    f(s.MidCard1_, pc::MidCard1_);
    f(s.MidCard2_, pc::MidCard2_);
    f(s.MidCard3_, pc::MidCard3_);
    f(s.Timerstart, pc::Timerstart);
    // The moment the countdown ends, not the time left: FixedUpdate subtracts the engine's now()
    // from it, so it is copied unadjusted.
    f(s.TimerstartTime, pc::TimerstartTime);
    f(s.AutomaticWipe, pc::AutomaticWipe);
    f(s.StaticEmoteButton, pc::StaticEmoteButton);
    f(s.staticEmoteMenue, pc::staticEmoteMenue);
    f(s.Instance, pc::Instance);
    // The one static here that belongs to the table class, not playerControll.
    f(s.Pfeil_, main::Pfeil_);
}

GameStatics GameStatics::Take() {
    GameStatics s;
    s.Save();
    return s;
}

void GameStatics::Save() {
    Each(*this, [](auto& mine, const auto& thread) { mine = thread; });
}

// Being const makes Each deduce a const Statics, so the saved value can be put back repeatedly.
void GameStatics::Put() const {
    Each(*this, [](const auto& mine, auto& thread) { thread = mine; });
}
