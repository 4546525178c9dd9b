/*
 * Turns the table's state into JSON events and writes them, one per line, to standard output or a
 * file. The event builders only read the table and return an object without a time; Trace::Line
 * adds the time and makes the text, and WriteLine puts it out. Hands reach the events through
 * SeatHand, which hides that seat 0's cards are static members of playerControll while seats 1 to
 * 4 are records in the table's Player array.
 */
#include "tools/sim/trace.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "table/main.hpp"

#include <stdexcept>

namespace sim {

using json = nlohmann::ordered_json;

Trace::Trace(const std::string& where) {
    // With no target out_ stays null, which turns Write, WriteLine and Flush into no-ops.
    if (where.empty()) return;
    if (where == "-") {
        // own_ stays false here, so the destructor does not close standard output.
        out_ = stdout;
        return;
    }
    // Mode "w" empties a file that already exists.
    out_ = std::fopen(where.c_str(), "w");
    if (!out_) throw std::runtime_error("cannot write the hand history to " + where);
    own_ = true;
}

Trace::~Trace() {
    if (own_ && out_) std::fclose(out_);
}

std::string Trace::Line(std::int64_t t, json event) {
    // The ordered object keeps insertion order, so "t" comes last in the line.
    event["t"] = t;
    return event.dump();
}

void Trace::Write(std::int64_t t, json event) {
    // Testing out_ before calling Line spares the JSON dump when no history is kept.
    if (out_) WriteLine(Line(t, std::move(event)));
}

void Trace::WriteLine(const std::string& line) {
    if (!out_) return;
    // dump() escapes line breaks inside strings, so the newline added below is the only one in the
    // record.
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
}

void Trace::Flush() {
    if (out_) std::fflush(out_);
}

std::optional<std::array<int, 3>> SeatHand(const main& t, int seat) {
    // The human holds cards from the first deal on; its elimination ends the game.
    if (seat == 0) {
        return std::array<int, 3>{playerControll::Card1, playerControll::Card2,
                                  playerControll::Card3};
    }
    if (seat < 1 || seat > 4) return std::nullopt;
    const auto& p = t.Player[static_cast<std::size_t>(seat - 1)];
    // A negative Card1 marks a record that holds no cards.
    if (!p || p->Card1 < 0) return std::nullopt;
    return std::array<int, 3>{p->Card1, p->Card2, p->Card3};
}

json HandsJson(const main& t) {
    json hands = json::array();
    // Seats without cards get null instead of being skipped, so the index in the array is the seat
    // number.
    for (int s = 0; s < 5; ++s) {
        const auto h = SeatHand(t, s);
        hands.push_back(h ? json(*h) : json(nullptr));
    }
    return hands;
}

json MidJson(const main& t) {
    return json::array({t.midCard1, t.midCard2, t.midCard3});
}

json DeckEvent(const main& t) {
    json tags = json::array();
    // A null card still adds an empty tag, which keeps later tags at their deck positions.
    for (const auto* c : t.Cards2)
        tags.push_back(c ? c->tag() : std::string{});
    return {{"ev", "deck"},
            {"typ", t.CardTyp},
            {"color", t.CardColor},
            {"points", t.CardPoints},
            {"tags", tags}};
}

json OpeningEvent(const main& t) {
    return {{"ev", "opening"},
            {"first", t.playerturnnumber},
            {"hands", HandsJson(t)},
            {"mid", MidJson(t)},
            {"Topcard", t.Topcard}};
}

json TurnEvent(const main& t, int seat) {
    const auto h = SeatHand(t, seat);
    return {{"ev", "turn"},
            {"seat", seat},
            {"hand", h ? json(*h) : json(nullptr)},
            {"mid", MidJson(t)},
            {"GameHasStarted", t.GameHasStarted},
            {"Playerinrowhaswipe", t.Playerinrowhaswipe},
            {"TappedPlayer", t.TappedPlayer},
            {"PlayerLived", t.PlayerLived},
            {"Topcard", t.Topcard},
            {"Round", t.Round}};
}

json NewMidEvent(const main& t, bool reshuffled) {
    return {
        {"ev", "newmid"}, {"mid", MidJson(t)}, {"Topcard", t.Topcard}, {"reshuffled", reshuffled}};
}

json RoundEndEvent(const main& t) {
    json scores = json::array(), lines = json::array(), lives = json::array();
    // Seat 3, for example, reads Player[2]. If that record exists but holds no cards, its score is
    // 0 and its lives are still reported; with no record, lives is -1.
    for (int s = 0; s < 5; ++s) {
        const auto h = SeatHand(t, s);
        scores.push_back(h ? t.HandValue((*h)[0], (*h)[1], (*h)[2]) : 0.0f);
        lives.push_back(s == 0 ? playerControll::Lives
                               : (t.Player[static_cast<std::size_t>(s - 1)]
                                      ? t.Player[static_cast<std::size_t>(s - 1)]->Lives
                                      : -1));
    }
    for (const auto* l : t.PlatzText)
        lines.push_back(l ? l->text : std::string{});
    return {{"ev", "round_end"},
            {"hands", HandsJson(t)},
            {"scores", scores},
            {"lines", lines},
            {"title", t.EndInfoTitel ? t.EndInfoTitel->text : std::string{}},
            {"lives", lives},
            {"PlayerLived", t.PlayerLived},
            {"GameEnd", t.GameEnd}};
}

} // namespace sim
