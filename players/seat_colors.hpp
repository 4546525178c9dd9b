#pragma once

#include "engine/math.hpp"

// Seat colours when the "PC" switch is on; seats outside 1..4 keep their colour.
inline bool SeatColor(int seat, engine::Color& out) {
    switch (seat) {
    case 1:
        out = {1, 0, 0, 1};
        return true;
    case 2:
        out = {0, 0, 1, 1};
        return true;
    case 3:
        out = {0, 1, 0, 1};
        return true;
    case 4:
        out = {1, 0.647f, 0, 1};
        return true;
    default:
        return false;
    }
}
