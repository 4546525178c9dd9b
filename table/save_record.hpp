#pragma once

// The reader of the saved offline game's record (see table/save_game.cpp for the writer): every
// field read and checked before anything of the table is touched.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace save_record {

// Everything a record holds, read and checked before the table is touched: a record that
// cannot be read must leave the table as table start made it.
struct SavedGame {
    bool gameHasStarted = false;
    std::array<int, 32> typ{}, points{}, color{};
    int playerLived = 0, playerinrowhaswipe = -1, tappedPlayer = -1, playerstart = 0,
        countofPlayer = 0;
    std::string spezial, feuer, schieben;
    std::array<int, 4> lives{};
    int humanLives = 0;
    std::array<int, 32> order{};
    int round = 0, topcard = 31, turn = -1;
    bool roundEnd = false;
    // Turn record: computer hands 0..3, the human's hand, the middle as stored.
    std::array<std::array<int, 3>, 4> hands{};
    // Cards were read behind a missing first card and dropped: a record of an older build,
    // whose deal left last round's cards in the other two slots of a seat that was out.
    bool staleSlots = false;
    std::array<int, 3> human{};
    std::array<int, 3> mid{};
    bool hasUsedPile = false;
    bool mixed = false;
    std::vector<int> used;
};

// Throws std::invalid_argument or std::out_of_range naming the field that cannot be read.
SavedGame ReadRecord(std::string_view text);

} // namespace save_record
