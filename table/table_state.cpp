// The hand rule and the small readers of the table state that several steps share.
#include "table/main.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"

#include <fmt/format.h>

#include <stdexcept>

// Values a hand, looks up a seat's lives, cards and label, and checks that no card is lost or
// doubled. Three of a kind counts 30.5, below the 31 at which CheckPoints ends a round; three
// cards of 11 points count 33 online or with the FEUER setting on. Otherwise cards of one colour
// add up, and with three different colours the highest card counts. An index outside 0..31 throws,
// so an empty slot must not be passed in.
float main::HandValue(int a, int b, int c) const {
    for (int x : {a, b, c})
        if (x < 0 || x > 31) throw std::out_of_range(fmt::format("card {} is not in the deck", x));
    const auto T = [this](int x) { return CardTyp[static_cast<std::size_t>(x)]; };
    const auto C = [this](int x) { return CardColor[static_cast<std::size_t>(x)]; };
    const auto P = [this](int x) { return CardPoints[static_cast<std::size_t>(x)]; };
    if (T(a) == T(b) && T(b) == T(c)) {
        if (P(a) == 11) {
            if (settings::read(Store(), settings::keys::FEUER) == "1") return 33.0f;
            return OnlineGame ? 33.0f : 30.5f;
        }
        return 30.5f;
    }
    if (C(a) == C(b) && C(b) == C(c)) return static_cast<float>(P(a) + P(b) + P(c));
    if (C(a) == C(b)) return static_cast<float>(P(a) + P(b));
    if (C(a) == C(c)) return static_cast<float>(P(a) + P(c));
    if (C(b) == C(c)) return static_cast<float>(P(b) + P(c));
    return static_cast<float>(std::max({P(a), P(b), P(c)}));
}

// A seat that does not exist gives -1, the same as one that is out, so callers need a single test.
// Seat 0 exists only offline.
int main::SeatLives(int seat) const {
    if (!OnlineGame) {
        if (seat == 0) return playerControll::Lives;
        if (seat >= 1 && seat <= 4 && Player[static_cast<std::size_t>(seat - 1)])
            return Player[static_cast<std::size_t>(seat - 1)]->Lives;
        return -1;
    }
    if (seat == 3 && Player3isKI && Player[2]) return Player[2]->Lives;
    if (seat == 4 && Player4isKI && Player[3]) return Player[3]->Lives;
    if (seat >= 1 && seat <= 4) return OnlinePlayerLives[static_cast<std::size_t>(seat - 1)];
    return -1;
}

// Returns the hand itself, so writes change the table. Every number other than 1 to 3 gives seat
// 4's hand; callers must check the range.
std::array<int, 3>& main::OnlineCards(int seat) {
    switch (seat) {
    case 1:
        return OnlinePlayer1Cards;
    case 2:
        return OnlinePlayer2Cards;
    case 3:
        return OnlinePlayer3Cards;
    default:
        return OnlinePlayer4Cards;
    }
}

const std::array<int, 3>& main::OnlineCards(int seat) const {
    // The cast is harmless: the other overload only picks a member, and the result goes out as
    // const.
    return const_cast<main*>(this)->OnlineCards(seat);
}

engine::Text* main::OpponentLabel(int seat) const {
    switch (seat) {
    case 1:
        return Opponent1;
    case 2:
        return Opponent2;
    case 3:
        return Opponent3;
    case 4:
        return Opponent4;
    default:
        return nullptr;
    }
}

bool main::CardsConsistent(std::string* why) const {
    // Hands, middle and draw pile hold each card at most once; every other card is used.
    // `note` sees every card held, `use` every card on the used pile.
    auto walk = [this](auto&& note, auto&& use) {
        // Online the local hand is a copy of the seat's online cards, and noting it as well would
        // report doubles.
        if (!OnlineGame) {
            note(playerControll::Card1, "hand 0");
            note(playerControll::Card2, "hand 0");
            note(playerControll::Card3, "hand 0");
        }
        for (const auto& p : Player) {
            // An empty first slot skips the whole seat, which is why ClearComputerHands empties
            // all three.
            if (!p || p->Card1 < 0) continue;
            note(p->Card1, "computer hand");
            note(p->Card2, "computer hand");
            note(p->Card3, "computer hand");
        }
        if (OnlineGame) {
            for (const auto* h : {&OnlinePlayer1Cards, &OnlinePlayer2Cards, &OnlinePlayer3Cards,
                                  &OnlinePlayer4Cards})
                for (int c : *h)
                    note(c, "online hand");
        }
        note(midCard1, "middle");
        note(midCard2, "middle");
        note(midCard3, "middle");
        if (NewMidCardMixed) {
            // The list is the whole reshuffled pile: up to Topcard still to draw, above it used.
            for (std::size_t i = 0; i < UsedCardMixlist.size(); ++i) {
                // With five entries and Topcard 1, entries 0 and 1 are still to draw and 2 to 4
                // are used. Those may lie in a hand or the middle by now, so they are not counted
                // as held.
                const int c = UsedCardMixlist[i];
                if (static_cast<int>(i) <= Topcard)
                    note(c, "draw pile");
                else
                    use(c);
            }
        } else {
            // Before the reshuffle the draw pile is simply the cards 0 to Topcard.
            for (int c = 0; c <= Topcard; ++c)
                note(c, "draw pile");
            for (int c : UsedCardMixlist) {
                note(c, "used pile");
                use(c);
            }
        }
    };
    std::array<int, 32> seen{};
    std::array<bool, 32> used{};
    auto use = [&used](int c) {
        if (c >= 0 && c < 32) used[static_cast<std::size_t>(c)] = true;
    };

    // Checked after every move: a plain count first, the words only when something is wrong.
    bool wrong = false;
    walk(
        [&](int c, const char*) {
            if (c < 0) return;
            // The range test comes first, so the count is never indexed past its end.
            if (c > 31 || ++seen[static_cast<std::size_t>(c)] > 1) wrong = true;
        },
        use);
    // A card neither held nor used has been lost.
    for (std::size_t c = 0; c < 32 && !wrong; ++c)
        if (seen[c] == 0 && !used[c]) wrong = true;
    if (!wrong) return true;

    // The first walk has filled both arrays; without the reset every card would seem doubled. Only
    // the first fault found is kept.
    seen = {};
    used = {};
    std::string fault;
    walk(
        [&](int c, const char* where) {
            if (c < 0) return;
            if (c > 31) {
                if (fault.empty()) fault = fmt::format("{} holds card {}", where, c);
                return;
            }
            if (++seen[static_cast<std::size_t>(c)] > 1 && fault.empty())
                fault = fmt::format("card {} is twice on the table ({})", c, where);
        },
        use);
    for (std::size_t c = 0; c < 32 && fault.empty(); ++c)
        if (seen[c] == 0 && !used[c]) fault = fmt::format("card {} is nowhere", c);
    if (fault.empty()) return true;
    if (why) *why = fault;
    return false;
}
