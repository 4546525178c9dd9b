/*
 * Captures a table's state as plain values and compares two such captures. Of reads a live table,
 * FromRecord parses the comma-separated text of a saved turn record, and both fill the same
 * fields, so Difference can set one against the other. Resumed turns a capture into what the table
 * holds after a resume, so its result belongs on the expected side of that comparison.
 */
#include "tools/sim/snapshot.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "table/main.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <charconv>
#include <string_view>

namespace sim {

// The human's lives and cards come from playerControll's static members, not from t, so they must
// still belong to the same game when this is called.
TableSnapshot TableSnapshot::Of(const main& t) {
    TableSnapshot s;
    s.GameHasStarted = t.GameHasStarted;
    s.CardTyp = t.CardTyp;
    s.CardPoints = t.CardPoints;
    s.CardColor = t.CardColor;
    for (std::size_t i = 0; i < 32; ++i) {
        const auto* c = t.Cards2[i];
        // from_chars leaves tag alone when the text does not start with a number, so a null slot
        // and such a tag both end up as -1.
        int tag = -1;
        if (c) std::from_chars(c->tag().data(), c->tag().data() + c->tag().size(), tag);
        s.order[i] = tag;
    }
    s.PlayerLived = t.PlayerLived;
    s.Playerinrowhaswipe = t.Playerinrowhaswipe;
    s.TappedPlayer = t.TappedPlayer;
    s.Playerstart = t.Playerstart;
    s.countofPlayer = t.countofPlayer;
    s.lives[0] = playerControll::Lives;
    s.hands[0] = {playerControll::Card1, playerControll::Card2, playerControll::Card3};
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& p = t.Player[k];
        // Seat k + 1 is Player[k]. A missing record gives -1, which keeps it apart from a seat
        // that has 0 lives left.
        s.lives[k + 1] = p ? p->Lives : -1;
        s.hands[k + 1] =
            p ? std::array<int, 3>{p->Card1, p->Card2, p->Card3} : std::array<int, 3>{-1, -1, -1};
    }
    s.Round = t.Round;
    s.Topcard = t.Topcard;
    s.seat = t.playerturnnumber;
    s.mid = {t.midCard1, t.midCard2, t.midCard3};
    s.NewMidCardMixed = t.NewMidCardMixed;
    s.UsedCardMixlist = t.UsedCardMixlist;
    return s;
}

namespace {

// The record's fields: every one ends with a comma; a trailing empty piece is none.
std::vector<std::string_view> Fields(std::string_view r) {
    // "1,2," gives two fields; "1,,2" gives three, and Int later refuses the empty one. The views
    // point into r's text, which must outlive them.
    std::vector<std::string_view> out;
    while (!r.empty()) {
        const auto comma = r.find(',');
        out.push_back(r.substr(0, comma));
        if (comma == std::string_view::npos) break;
        r.remove_prefix(comma + 1);
    }
    return out;
}

// The whole field has to be consumed: "-1" passes, "12x" and " 12" do not. After a false result v
// may still have been changed.
bool Int(std::string_view f, int& v) {
    const auto* end = f.data() + f.size();
    const auto res = std::from_chars(f.data(), end, v);
    return !f.empty() && res.ec == std::errc{} && res.ptr == end;
}

} // namespace

std::optional<TableSnapshot> TableSnapshot::FromRecord(const std::string& record,
                                                       std::string* why) {
    const auto f = Fields(record);
    auto fail = [why](std::string m) -> std::optional<TableSnapshot> {
        if (why) *why = std::move(m);
        return std::nullopt;
    };
    // Has to come first: the fixed indexes up to 165 and the subtraction of 166 further down rely
    // on it.
    if (f.size() < 166)
        return fail(fmt::format("a turn record has at least 166 fields, this one {}", f.size()));
    if (f[146].empty() || f[146][0] != '0') return fail("field 146 is not a turn record's kind");
    std::vector<int> n(f.size(), 0);
    for (std::size_t i = 0; i < f.size(); ++i) {
        // Field 146 holds the kind digit joined to the first computer seat's first card, so "07"
        // is kind 0 and card 7, and "0-1" is card -1.
        const std::string_view v = i == 146 ? f[i].substr(1) : f[i];
        if (!Int(v, n[i])) return fail(fmt::format("field {} '{}' is not a number", i, f[i]));
    }
    TableSnapshot s;
    s.GameHasStarted = n[0] == 1;
    // The blocks are fields 1-32, 33-64, 65-96 and 110-141. Fields 102-104 must be numbers too but
    // are not kept.
    for (std::size_t i = 0; i < 32; ++i) {
        s.CardTyp[i] = n[1 + i];
        s.CardPoints[i] = n[33 + i];
        s.CardColor[i] = n[65 + i];
        s.order[i] = n[110 + i];
    }
    s.PlayerLived = n[97];
    s.Playerinrowhaswipe = n[98];
    s.TappedPlayer = n[99];
    s.Playerstart = n[100];
    s.countofPlayer = n[101];
    for (std::size_t k = 0; k < 4; ++k)
        s.lives[k + 1] = n[105 + k];
    s.lives[0] = n[109];
    s.Round = n[142];
    s.Topcard = n[143];
    s.seat = n[144];
    if (n[145] != n[0]) return fail("field 145 does not repeat field 0");
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t j = 0; j < 3; ++j)
            s.hands[k + 1][j] = n[146 + 3 * k + j];
    for (std::size_t j = 0; j < 3; ++j) {
        s.hands[0][j] = n[158 + j];
        s.mid[j] = n[161 + j];
    }
    s.NewMidCardMixed = n[164] == 1;
    const int count = n[165];
    // The sign is tested before the cast, which would wrap a negative count to a huge one. A count
    // of 3 needs exactly 169 fields.
    if (count < 0 || static_cast<std::size_t>(count) + 166 != f.size())
        return fail(
            fmt::format("used pile of {} cards but {} fields follow", count, f.size() - 166));
    s.UsedCardMixlist.assign(n.begin() + 166, n.end());
    return s;
}

TableSnapshot TableSnapshot::Resumed() const {
    TableSnapshot s = *this;
    // {5, 9, 12} becomes {12, 9, 5}; a second call would undo the first.
    std::swap(s.mid[0], s.mid[2]);
    return s;
}

std::string Difference(const TableSnapshot& a, const TableSnapshot& b) {
    std::string diff;
    // Once diff is set the later calls change nothing, so the order below decides which mismatch
    // is named. With Round 3 in a and 4 in b the text is "Round 4 instead of 3".
    auto same = [&diff](const char* name, const auto& want, const auto& got) {
        if (diff.empty() && !(want == got))
            diff = fmt::format("{} {} instead of {}", name, got, want);
    };
    same("GameHasStarted", a.GameHasStarted, b.GameHasStarted);
    same("CardTyp", a.CardTyp, b.CardTyp);
    same("CardPoints", a.CardPoints, b.CardPoints);
    same("CardColor", a.CardColor, b.CardColor);
    same("order", a.order, b.order);
    same("PlayerLived", a.PlayerLived, b.PlayerLived);
    same("Playerinrowhaswipe", a.Playerinrowhaswipe, b.Playerinrowhaswipe);
    same("TappedPlayer", a.TappedPlayer, b.TappedPlayer);
    same("Playerstart", a.Playerstart, b.Playerstart);
    same("countofPlayer", a.countofPlayer, b.countofPlayer);
    same("lives", a.lives, b.lives);
    same("Round", a.Round, b.Round);
    same("Topcard", a.Topcard, b.Topcard);
    same("seat", a.seat, b.seat);
    same("hands", a.hands, b.hands);
    same("mid", a.mid, b.mid);
    same("NewMidCardMixed", a.NewMidCardMixed, b.NewMidCardMixed);
    same("UsedCardMixlist", a.UsedCardMixlist, b.UsedCardMixlist);
    return diff;
}

} // namespace sim
