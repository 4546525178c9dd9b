#pragma once

#include <sstream>
#include <string>
#include <vector>

// Pieces of saved-game records for the tests: the deck tables as table start sets them, the
// card objects in scene order, and a head of two opponents where computer 1 is out, computer 2
// has 2 lives, the human 1, and seat 2 is to move.
namespace record_parts {

inline const std::string kTyp = "6,6,6,6,7,7,7,7,5,5,5,5,8,8,8,8,4,4,4,4,3,3,3,3,2,2,2,2,1,1,1,1,";
inline const std::string kPoints =
    "10,10,10,10,10,10,10,10,10,10,10,10,11,11,11,11,10,10,10,10,9,9,9,9,8,8,8,8,7,7,7,7,";
inline const std::string kColor =
    "1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4,";
inline const std::string kOrder =
    "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,";
inline const std::string kHead = "1," + kTyp + kPoints + kColor + "2,0,-1,2,2," + "1,0,1," +
                                 "-1,2,-1,-1," + "1," + kOrder + "0,19,2,1,";

// A record's comma-separated fields; a trailing comma ends the last one.
inline std::vector<std::string> Fields(const std::string& record) {
    std::vector<std::string> out;
    std::stringstream in(record);
    std::string piece;
    while (std::getline(in, piece, ','))
        out.push_back(piece);
    return out;
}

} // namespace record_parts
