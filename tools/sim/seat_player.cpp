/*
 * Maps an action to its name in the trace and a choice to the objects to click. A single exchange
 * shifts its slots by one because the object names count from 1: own 0 and mid 2 give MyCard1,
 * then MidCard3.
 */
#include "tools/sim/seat_player.hpp"

#include <fmt/format.h>

namespace sim {

const char* ActionName(Action a) {
    switch (a) {
    case Action::Exchange:
        return "exchange";
    case Action::ExchangeAll:
        return "exchange_all";
    case Action::Pass:
        return "pass";
    case Action::Knock:
        return "knock";
    case Action::ThirtyOne:
        return "thirty_one";
    }
    return "?";
}

std::vector<std::string> SeatPlayer::Taps(const Choice& c) {
    switch (c.action) {
    case Action::Exchange:
        return {fmt::format("MyCard{}", c.own + 1), fmt::format("MidCard{}", c.mid + 1)};
    case Action::ExchangeAll:
        return {"AlleTauschenButton"};
    case Action::Pass:
        return {"SchiebenButton"};
    case Action::Knock:
        return {"KlopfenButton"};
    // A hand of 31 needs no tap.
    case Action::ThirtyOne:
        return {};
    }
    return {};
}

} // namespace sim
