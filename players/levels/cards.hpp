#pragma once

// Cards as a player at the table knows them: by what they show, not by where they lie in the
// deck. A card is suit * 8 + rank, 0..31, -1 none; rank 0..7 is seven to ace.
#include <array>
#include <cstdint>

namespace ki {

using Hand = std::array<int, 3>;
using CardSet = std::uint32_t; // bit c set: card c

inline constexpr int kNoCard = -1;

// The table's codes: suit 1..4, rank 1..8 (8 the ace), points 7..11.
constexpr int SuitCode(int c) {
    return c / 8 + 1;
}
constexpr int RankCode(int c) {
    return c % 8 + 1;
}
constexpr int Points(int c) {
    constexpr int kPoints[8] = {7, 8, 9, 10, 10, 10, 10, 11};
    return kPoints[c % 8];
}
constexpr int CardOf(int suitCode, int rankCode) {
    return (suitCode - 1) * 8 + rankCode - 1;
}
constexpr CardSet Bit(int c) {
    return CardSet{1} << c;
}
constexpr CardSet SetOf(const Hand& h) {
    CardSet s = 0;
    for (int c : h)
        if (c >= 0) s |= Bit(c);
    return s;
}

// The hand value: three of a rank 30.5 (three aces 33 where `fire` counts them so), one suit
// its sum, else the best pair of a suit, else the best single card.
constexpr float HandValue(int a, int b, int c, bool fire) {
    const int ra = RankCode(a), rb = RankCode(b), rc = RankCode(c);
    if (ra == rb && rb == rc) return ra == 8 && fire ? 33.0f : 30.5f;
    const int sa = SuitCode(a), sb = SuitCode(b), sc = SuitCode(c);
    const int pa = Points(a), pb = Points(b), pc = Points(c);
    if (sa == sb && sb == sc) return static_cast<float>(pa + pb + pc);
    int best = pa > pb ? pa : pb;
    best = best > pc ? best : pc;
    if (sa == sb) best = pa + pb;
    if (sa == sc && pa + pc > best) best = pa + pc;
    if (sb == sc && pb + pc > best) best = pb + pc;
    return static_cast<float>(best);
}
constexpr float HandValue(const Hand& h, bool fire) {
    return HandValue(h[0], h[1], h[2], fire);
}

} // namespace ki
