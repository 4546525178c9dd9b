#pragma once

#include <array>
#include <string>
#include <vector>

class main;
namespace engine {
class Engine;
}

namespace sim {

enum class Action { Exchange, ExchangeAll, Pass, Knock, ThirtyOne };
const char* ActionName(Action a);

struct Choice {
    Action action = Action::Pass;
    int own = -1; // hand slot 0..2 given away (single exchange)
    int mid = -1; // middle slot 0..2 taken (single exchange)
};

// What the scripted seat 0 knows when its turn begins.
struct TurnView {
    std::array<int, 3> hand{};
    std::array<int, 3> mid{};
    bool first_turn = false;      // the round's first turn: only the two buttons
    bool someone_knocked = false; // the knock button is gone
    int turns_without_change = 0; // turns since the middle last changed, this one not counted
    int seats_in_game = 0;
};

// The scripted player of seat 0: a greedy rule that takes whatever raises its hand most,
// knocks at 26 or more, and knocks when a whole circle of turns has left the middle as it was
// (once the reshuffled pile is used up nothing else would end the round).
class SeatPlayer {
public:
    static constexpr float kKnockAt = 26.0f;

    // `value` is the table's hand value of three card indexes.
    template <typename Value> static Choice Decide(const TurnView& v, Value value);

    // The taps a person makes for this choice, by object name, in order.
    static std::vector<std::string> Taps(const Choice& c);
};

template <typename Value> Choice SeatPlayer::Decide(const TurnView& v, Value value) {
    const float own = value(v.hand[0], v.hand[1], v.hand[2]);
    if (own >= 31.0f) return {Action::ThirtyOne};
    const float all = value(v.mid[0], v.mid[1], v.mid[2]);
    if (v.first_turn) return {all > own ? Action::ExchangeAll : Action::Pass};
    const bool circle = v.seats_in_game > 0 && v.turns_without_change >= v.seats_in_game;
    if (!v.someone_knocked && (own >= kKnockAt || circle)) return {Action::Knock};
    Choice best{Action::Pass};
    float bestValue = own;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            auto h = v.hand;
            h[static_cast<std::size_t>(i)] = v.mid[static_cast<std::size_t>(j)];
            const float x = value(h[0], h[1], h[2]);
            if (x > bestValue) {
                bestValue = x;
                best = {Action::Exchange, i, j};
            }
        }
    if (all > bestValue) best = {Action::ExchangeAll};
    return best;
}

} // namespace sim
