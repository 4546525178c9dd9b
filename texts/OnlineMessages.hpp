#pragma once

#include "texts/text.hpp"

namespace texts {

// What the online page's error overlay says when a room cannot be joined or the connection to
// the server ends; the menu's other texts cover only a connection that never came about.
struct OnlineMessages {
    Text RoomFull{"This room is full.", "Dieser Raum ist voll."};
    Text RoomClosed{"The game in this room has already started.",
                    "Das Spiel in diesem Raum hat schon begonnen."};
    Text RoomGone{"This room does not exist any more.", "Diesen Raum gibt es nicht mehr."};
    Text RoomNotJoined{"The room could not be joined.",
                       "Dem Raum konnte nicht beigetreten werden."};
    // The servers' shared list of rooms is out of reach: rooms under way go on, none is found.
    Text RoomsUnavailable{"Rooms cannot be found right now.", "Räume sind gerade nicht zu finden."};
    Text ConnectionLost{"The connection to the server was lost.",
                        "Die Verbindung zum Server ist abgebrochen."};
    Text LeftGameRoom{"You are no longer in the game's room.",
                      "Sie sind nicht mehr im Raum des Spiels."};
    // The main page's offer after a restart during an online game, and its failure.
    Text RejoinGame{"Rejoin game", "Spiel wieder beitreten"};
    Text RejoinFailed{"The game could not be rejoined.",
                      "Dem Spiel konnte nicht wieder beigetreten werden."};
};

} // namespace texts
