/*
 * Reads one peer's table into a plain value, compares two such values, and checks that the card
 * objects lie where the table's numbers put them. SeatCards and SeatLives choose the source for a
 * seat, and both TableState::Of and Misplaced go through SeatCards. The local player's number and
 * cards come from static members of playerControll, so the result depends on the calling thread as
 * well as on the table passed in.
 */
#include "tools/online/table_state.hpp"

#include "engine/object.hpp"
#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "table/main.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <optional>

namespace online {

bool ComputerSeat(const main& t, int seat) {
    return (seat == 3 && t.Player3isKI) || (seat == 4 && t.Player4isKI);
}

// The local seat is tested before the computer flags, so the controller's cards win for it
// whatever Player3isKI and Player4isKI say.
std::array<int, 3> SeatCards(const main& t, int seat) {
    if (seat == playerControll::Playernumber)
        return {playerControll::Card1, playerControll::Card2, playerControll::Card3};
    if (ComputerSeat(t, seat)) {
        // Seats count from 1 and the array from 0: seat 3 reads Player[2].
        if (const auto& p = t.Player[static_cast<std::size_t>(seat - 1)])
            return {p->Card1, p->Card2, p->Card3};
        return {-1, -1, -1};
    }
    return t.OnlineCards(seat);
}

// Unlike SeatCards this has no case for the local seat, whose lives come from OnlinePlayerLives
// like those of any other human.
int SeatLives(const main& t, int seat) {
    if (ComputerSeat(t, seat)) {
        const auto& p = t.Player[static_cast<std::size_t>(seat - 1)];
        return p ? p->Lives : -1;
    }
    return t.OnlinePlayerLives[static_cast<std::size_t>(seat - 1)];
}

TableState TableState::Of(const main& t) {
    TableState s;
    s.seat = playerControll::Playernumber;
    s.master = t.IsMasterClient;
    // A null entry is kept as an empty name, so that the names after it stay at their deck index.
    for (const auto* c : *t.Cards)
        s.cards.push_back(c ? c->name() : std::string{});
    for (int seat = 1; seat <= 4; ++seat) {
        s.hands[static_cast<std::size_t>(seat - 1)] = SeatCards(t, seat);
        s.lives[static_cast<std::size_t>(seat - 1)] = SeatLives(t, seat);
    }
    s.mid = {t.midCard1, t.midCard2, t.midCard3};
    s.used = t.UsedCardMixlist;
    s.PlayerLived = t.PlayerLived;
    s.playerturnnumber = t.playerturnnumber;
    s.Topcard = t.Topcard;
    s.Round = t.Round;
    s.GameEnd = t.GameEnd;
    return s;
}

// A new field of TableState needs a line here too: the defaulted operator== takes it up by itself,
// this list does not.
std::string Differences(const TableState& a, const TableState& b) {
    std::vector<std::string> d;
    if (a.cards != b.cards) d.push_back("card order");
    for (std::size_t s = 0; s < 4; ++s)
        if (a.hands[s] != b.hands[s]) d.push_back(fmt::format("hand of seat {}", s + 1));
    if (a.mid != b.mid) d.push_back("middle");
    if (a.used != b.used) d.push_back("UsedCardMixlist");
    if (a.lives != b.lives) d.push_back("lives");
    if (a.PlayerLived != b.PlayerLived) d.push_back("PlayerLived");
    if (a.playerturnnumber != b.playerturnnumber) d.push_back("playerturnnumber");
    if (a.Topcard != b.Topcard) d.push_back("Topcard");
    if (a.Round != b.Round) d.push_back("Round");
    if (a.GameEnd != b.GameEnd) d.push_back("GameEnd");
    return fmt::format("{}", fmt::join(d, ", "));
}

std::string Describe(const TableState& s) {
    return fmt::format(
        "seat {}{} turn {} round {} top {} lived {} mid {} lives {} hands {} used {} "
        "end {} cards {}",
        s.seat, s.master ? " (master)" : "", s.playerturnnumber, s.Round, s.Topcard, s.PlayerLived,
        s.mid, s.lives, s.hands, s.used, s.GameEnd, fmt::join(s.cards, ","));
}

// Works in two passes: claim() notes the place the table's numbers give each card, then every card
// object's position is held against that place. A card claimed twice is reported and keeps its
// first place for the second pass.
std::vector<std::string> Misplaced(const main& t) {
    struct Place {
        float x, y;
        std::string what;
    };
    std::array<std::optional<Place>, 32> places{};
    std::vector<std::string> wrong;
    auto claim = [&](int c, Place p) {
        // Numbers outside 0..31, such as the -1s SeatCards returns, name no card and would index
        // past the array.
        if (c < 0 || c > 31) return;
        auto& place = places[static_cast<std::size_t>(c)];
        if (place)
            wrong.push_back(fmt::format("card {} is in {} and in {}", c, place->what, p.what));
        else
            place = std::move(p);
    };
    static constexpr float kHandX[3] = {-3.0f, -0.26f, 2.45f};
    // Indexed by seat number, so entry 0 is a filler. All three cards of another seat share one
    // spot, while the own hand has an x for each card.
    static constexpr float kSeatX[5] = {0, -4.22f, -2.212f, -0.24f, 1.76f};
    static constexpr float kMidX[3] = {-3, 1, 5};
    const int local = playerControll::Playernumber;
    const std::array<int, 3> own{playerControll::Card1, playerControll::Card2,
                                 playerControll::Card3};
    for (std::size_t k = 0; k < 3; ++k)
        claim(own[k], {kHandX[k], -3, fmt::format("the own hand (seat {})", local)});
    for (int s = 1; s <= 4; ++s) {
        if (s == local) continue;
        for (int c : SeatCards(t, s))
            claim(c, {kSeatX[s], 4, fmt::format("the hand of seat {}", s)});
    }
    const std::array<int, 3> mid{t.midCard1, t.midCard2, t.midCard3};
    for (std::size_t k = 0; k < 3; ++k)
        claim(mid[k], {kMidX[k], 0.82f, fmt::format("middle place {}", k)});
    // Depth is left out, and the tolerance absorbs float rounding: for x = -3, -3.0005 passes and
    // -3.002 does not.
    auto at = [](const engine::Vec3& p, float x, float y) {
        return std::abs(p.x - x) < 1e-3f && std::abs(p.y - y) < 1e-3f;
    };
    for (int c = 0; c < 32; ++c) {
        const engine::GameObject* o = t.card(c);
        if (!o) continue;
        const engine::Vec3 p = o->transform().position();
        const auto& place = places[static_cast<std::size_t>(c)];
        if (place) {
            if (!at(p, place->x, place->y))
                wrong.push_back(
                    fmt::format("card {} of {} lies at {} {}", c, place->what, p.x, p.y));
        } else if (!at(p, -7.33f, 1.0f) && !at(p, 13, 0.82f)) {
            // An unclaimed card may lie at either of the two spots; which one is not checked
            // against UsedCardMixlist.
            wrong.push_back(
                fmt::format("card {} of no hand and not the middle lies at {} {}", c, p.x, p.y));
        }
    }
    return wrong;
}

} // namespace online
