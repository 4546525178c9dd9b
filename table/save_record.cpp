// Reads the saved offline game's record, field by field, with every value checked.
#include "table/save_record.hpp"

#include <fmt/format.h>

#include <charconv>
#include <stdexcept>

namespace save_record {

namespace {

// Field indexes of the record.
constexpr std::size_t kTyp = 1, kPoints = 33, kColor = 65, kPlayerLived = 97, kRules = 102,
                      kLives = 105, kHumanLives = 109, kOrder = 110, kRound = 142, kTopcard = 143,
                      kTurn = 144, kKind = 146, kHands = 147, kHumanCards = 158, kMid = 161,
                      kMixed = 164, kUsedCount = 165, kUsed = 166;

// The pieces are views into the text, so they are valid only while it lives. "1,,5," gives "1", ""
// and "5": an empty piece in the middle keeps its place, since every later field is found by its
// index. Empty text gives no fields at all.
std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            // A trailing comma leaves an empty last piece, which is no field.
            if (start < text.size()) out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// The whole piece must be one decimal number that fits an int. from_chars stops quietly at the
// first character it cannot use, so "12a" would read as 12 without the test that it reached the
// end. An overflow shows in ec, and an empty piece is rejected too. The index serves the message
// alone.
int Number(std::string_view piece, std::size_t index) {
    int v = 0;
    const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    if (piece.empty() || ec != std::errc{} || ptr != piece.data() + piece.size())
        throw std::invalid_argument(fmt::format("field {} '{}' is not a number", index, piece));
    return v;
}

// Both bounds are allowed values. The value comes back unchanged, so a check can wrap a read
// inside an assignment.
int Ranged(int v, int lo, int hi, std::size_t index, std::string_view what) {
    if (v < lo || v > hi)
        throw std::out_of_range(
            fmt::format("field {}: {} {} is outside {}..{}", index, what, v, lo, hi));
    return v;
}

} // namespace

SavedGame ReadRecord(std::string_view text) {
    const auto f = SplitFields(text);
    // f[i] is not bounds-checked, so each block of reads needs a call to this first, with its
    // highest index plus one.
    auto need = [&](std::size_t count) {
        if (f.size() < count)
            throw std::invalid_argument(
                fmt::format("record has {} fields, needs {}", f.size(), count));
    };
    auto num = [&](std::size_t i) { return Number(f[i], i); };
    auto card = [&](std::size_t i) { return Ranged(num(i), -1, 31, i, "card"); };

    // Both record kinds share the fields up to and including the kind, 147 in all.
    need(kKind + 1);
    SavedGame g;
    g.gameHasStarted = num(0) == 1;
    for (std::size_t i = 0; i < 32; ++i) {
        g.typ[i] = num(kTyp + i);
        g.points[i] = num(kPoints + i);
        g.color[i] = num(kColor + i);
    }
    g.playerLived = num(kPlayerLived);
    g.playerinrowhaswipe = num(kPlayerLived + 1);
    g.tappedPlayer = num(kPlayerLived + 2);
    // The count is read ahead of the starting seat, although it is stored behind it, because it
    // sets the upper bound for that seat and for the turn further down.
    g.countofPlayer = Ranged(num(kPlayerLived + 4), 1, 4, kPlayerLived + 4, "number of opponents");
    g.playerstart =
        Ranged(num(kPlayerLived + 3), 0, g.countofPlayer + 1, kPlayerLived + 3, "starting seat");
    // The three rules are kept as text and copied out of the views, because the result outlives
    // the record's text.
    g.spezial = std::string(f[kRules]);
    g.feuer = std::string(f[kRules + 1]);
    g.schieben = std::string(f[kRules + 2]);
    // Lives pick the hearts to hide, so they must be lives.
    for (std::size_t k = 0; k < 4; ++k)
        g.lives[k] = Ranged(num(kLives + k), -1, 3, kLives + k, "lives");
    g.humanLives = Ranged(num(kHumanLives), -1, 3, kHumanLives, "lives");

    // The card order must name every card object exactly once.
    std::array<bool, 32> seen{};
    // With 32 values in 0..31 and no repeat, none can be missing, so no separate test for
    // completeness is needed.
    for (std::size_t i = 0; i < 32; ++i) {
        const int tag = Ranged(num(kOrder + i), 0, 31, kOrder + i, "card object");
        if (seen[static_cast<std::size_t>(tag)])
            throw std::invalid_argument(
                fmt::format("card object {} is twice in the card order", tag));
        seen[static_cast<std::size_t>(tag)] = true;
        g.order[i] = tag;
    }
    g.round = num(kRound);
    g.topcard = Ranged(num(kTopcard), -1, 31, kTopcard, "top card");
    // Seat 0 is the human and 1..countofPlayer are the computers; the resume uses turn - 1 as an
    // index into the computer players.
    g.turn = Ranged(num(kTurn), 0, g.countofPlayer, kTurn, "seat");

    const std::string_view kind = f[kKind];
    // A round-end record stops here. Hands, middle and used pile keep their defaults, and the
    // resume deals a new round instead of reading them.
    if (kind == "1") {
        g.roundEnd = true;
        return g;
    }
    if (kind.empty() || kind.front() != '0')
        throw std::invalid_argument(fmt::format("record kind '{}' is neither 0 nor 1", kind));

    need(kMid + 3);
    // The rest of the kind's field is the first computer's first card: "012" gives card 12 and
    // "0-1" gives no card. A bare "0" leaves an empty piece, which Number rejects.
    g.hands[0][0] = Ranged(Number(kind.substr(1), kKind), -1, 31, kKind, "card");
    g.hands[0][1] = card(kHands);
    g.hands[0][2] = card(kHands + 1);
    // The first computer has only two fields of its own, so the others start at index 149. The
    // last one ends at 157, just before the human's cards.
    for (std::size_t k = 1; k < 4; ++k)
        for (std::size_t j = 0; j < 3; ++j)
            g.hands[k][j] = card(kHands + 2 + 3 * (k - 1) + j);
    // A seat without a first card holds no cards: older records kept last round's cards in
    // the other two slots of a seat that was out.
    for (auto& hand : g.hands) {
        // This must come before the cards are placed: leftovers in a seat that is out may equal
        // cards held elsewhere and would fail the test for duplicates.
        if (hand[0] != -1) continue;
        g.staleSlots = g.staleSlots || hand[1] != -1 || hand[2] != -1;
        hand[1] = hand[2] = -1;
    }
    for (std::size_t j = 0; j < 3; ++j) {
        g.human[j] = card(kHumanCards + j);
        g.mid[j] = card(kMid + j);
    }
    std::array<bool, 32> placed{};
    // -1 means no card and may occur many times; any other value has passed its 0..31 check and
    // can index the array.
    auto place = [&placed](int c) {
        if (c == -1) return;
        if (placed[static_cast<std::size_t>(c)])
            throw std::invalid_argument(fmt::format("card {} lies in two places", c));
        placed[static_cast<std::size_t>(c)] = true;
    };
    for (const auto& hand : g.hands)
        for (int c : hand)
            place(c);
    for (int c : g.human)
        place(c);
    for (int c : g.mid)
        place(c);
    // The restoring moves end with the card that becomes `midCard1`; without it the turn
    // would never be given.
    if (g.mid[2] == -1) throw std::invalid_argument("the middle's last card is missing");

    // The used pile is optional: a record that ends with the middle is accepted, and hasUsedPile
    // stays false. Once the mixed flag is present, the count must follow.
    if (f.size() > kMixed) {
        need(kUsedCount + 1);
        g.hasUsedPile = true;
        g.mixed = num(kMixed) == 1;
        const int n = Ranged(num(kUsedCount), 0, 32, kUsedCount, "used pile size");
        // The length needed is known only after the count is read: 5 used cards need 171 fields.
        need(kUsed + static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            g.used.push_back(Ranged(num(kUsed + i), 0, 31, kUsed + i, "card"));
        // After a reshuffle the top card must lie inside the used pile: with 5 cards 4 is the
        // highest allowed, and -1 passes too.
        if (g.mixed && g.topcard >= n)
            throw std::out_of_range(
                fmt::format("top card {} lies outside the reshuffled pile of {}", g.topcard, n));
    }
    return g;
}

} // namespace save_record
