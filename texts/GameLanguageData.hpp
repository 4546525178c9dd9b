#pragma once

#include "texts/text.hpp"

#include <span>

namespace texts {

// The game scene's texts. The table controller builds a fresh one at every scene start.
class GameLanguageData {
public:
    GameLanguageData();

    Text PlayerTurnPart1;
    Text PlayerTurnPart2;
    Text Exchange;
    Text Pass;
    Text KnockB;
    Text Knock;
    Text Continue;
    Text NewGame;
    Text To_menu;
    Text New_mixed;
    Text Yes;
    Text No;
    Text AllDisconnect;
    Text PlayerLeft; // the notice at the seat of a player who has left the room
    Text AutoPassIn;
    Text Sec;
    Text ContinueIn;
    Text Opponent;
    Text Points;
    Text YourTurn;
    Text RoundEnded;
    Text GameEnded;
    Text Place;
    Text You_are_eliminated;
    Text You;
    Text ThisCards;
    Text TheOtherStack;
    Text ClickCardsToExange;
    Text EndQuestion;
    // Online, this app's connection lost and being taken back; another seat's meanwhile, with
    // the seconds the room still keeps it.
    Text Reconnecting;
    Text SeatReconnecting;
    Text Knocked; // kept at the seat of the one who knocked until the round ends
};

// Every field of GameLanguageData in declaration order.
std::span<const TextField<GameLanguageData>> GameLanguageDataTexts();

} // namespace texts
