#include "texts/GameLanguageData.hpp"

#include <array>

namespace texts {

// The German turn banner starts with the player's name, so its first part is empty.
// One text a line, in the order of the fields.
// clang-format off
GameLanguageData::GameLanguageData()
    : PlayerTurnPart1{"It's ", ""},
      PlayerTurnPart2{"'s turn", "ist an der Reihe"},
      Exchange{"Exchange all", "Alle tauschen"},
      Pass{"Pass", "Schieben"},
      KnockB{"Knock", "Klopfen"},
      Knock{"Knock", "Klopf"},
      Continue{"Continue", "Weiter"},
      NewGame{"New game", "Neues Spiel"},
      To_menu{"To menu", "Zum Menü"},
      New_mixed{"New mixed", "Neu gemischt"},
      Yes{"Yes", "Ja"},
      No{"No", "Nein"},
      AllDisconnect{"All other players have diconnected", "Alle anderen Spieler haben die Verbindung getrennt"},
      PlayerLeft{"Has left", "Hat verlassen"},
      AutoPassIn{"Automatic pass in ", "Automatisches Schieben in "},
      Sec{"seconds", "Sekunden"},
      ContinueIn{"Continue in ", "Weiter in "},
      Opponent{"Opponent", "Gegner"},
      Points{"Points", "Punkte"},
      YourTurn{"It's your's turn", "Sie sind an der Reihe"},
      RoundEnded{"Round is over", "Runde zu Ende"},
      GameEnded{"Game is over", "Spiel zu Ende"},
      Place{"th place", ".Platz"},
      You_are_eliminated{"You are eliminated", "Sie sind ausgeschieden"},
      You{"You", "Sie"},
      ThisCards{"These cards", "Diese Karten"},
      TheOtherStack{"The other stack", "Den anderen Stapel"},
      ClickCardsToExange{"Click cards to exchange", "Karten zum Tauschen anklicken"},
      EndQuestion{"Do you really want to leave this game?", "Möchten sie dieses Spiel wirklich verlassen?"},
      Reconnecting{"Connection lost, reconnecting…", "Verbindung verloren, neuer Versuch…"},
      SeatReconnecting{"reconnecting… ", "verbindet neu… "},
      Knocked{"Knocked", "Hat geklopft"} {}
// clang-format on

std::span<const TextField<GameLanguageData>> GameLanguageDataTexts() {
    using X = GameLanguageData;
    static constexpr std::array<TextField<X>, 32> fields{{
        {"PlayerTurnPart1", &X::PlayerTurnPart1},
        {"PlayerTurnPart2", &X::PlayerTurnPart2},
        {"Exchange", &X::Exchange},
        {"Pass", &X::Pass},
        {"KnockB", &X::KnockB},
        {"Knock", &X::Knock},
        {"Continue", &X::Continue},
        {"NewGame", &X::NewGame},
        {"To_menu", &X::To_menu},
        {"New_mixed", &X::New_mixed},
        {"Yes", &X::Yes},
        {"No", &X::No},
        {"AllDisconnect", &X::AllDisconnect},
        {"PlayerLeft", &X::PlayerLeft},
        {"AutoPassIn", &X::AutoPassIn},
        {"Sec", &X::Sec},
        {"ContinueIn", &X::ContinueIn},
        {"Opponent", &X::Opponent},
        {"Points", &X::Points},
        {"YourTurn", &X::YourTurn},
        {"RoundEnded", &X::RoundEnded},
        {"GameEnded", &X::GameEnded},
        {"Place", &X::Place},
        {"You_are_eliminated", &X::You_are_eliminated},
        {"You", &X::You},
        {"ThisCards", &X::ThisCards},
        {"TheOtherStack", &X::TheOtherStack},
        {"ClickCardsToExange", &X::ClickCardsToExange},
        {"EndQuestion", &X::EndQuestion},
        {"Reconnecting", &X::Reconnecting},
        {"SeatReconnecting", &X::SeatReconnecting},
        {"Knocked", &X::Knocked},
    }};
    return fields;
}

} // namespace texts
