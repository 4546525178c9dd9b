// The saved game's record reader on any text: it accepts a record or throws, and what it
// accepts is a table the resume can lay out (every index in range, the deck a permutation, no
// card in two places).
#include "fuzz_check.hpp"
#include "table/save_record.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

bool is_card(int c) {
    return c >= -1 && c <= 31;
}

void check(const save_record::SavedGame& g) {
    FUZZ_CHECK(g.countofPlayer >= 1 && g.countofPlayer <= 4);
    FUZZ_CHECK(g.playerstart >= 0 && g.playerstart <= g.countofPlayer + 1);
    FUZZ_CHECK(g.turn >= 0 && g.turn <= g.countofPlayer);
    FUZZ_CHECK(is_card(g.topcard));
    FUZZ_CHECK(g.humanLives >= -1 && g.humanLives <= 3);
    for (int l : g.lives)
        FUZZ_CHECK(l >= -1 && l <= 3);
    std::uint32_t seen = 0;
    for (int tag : g.order) {
        FUZZ_CHECK(tag >= 0 && tag <= 31);
        seen |= 1u << tag;
    }
    FUZZ_CHECK(seen == 0xFFFFFFFFu);
    if (g.roundEnd) return;
    // Every card lies in one place at most, and a seat without a first card holds none.
    std::uint32_t placed = 0;
    auto place = [&placed](int c) {
        FUZZ_CHECK(is_card(c));
        if (c == -1) return;
        FUZZ_CHECK((placed & (1u << c)) == 0);
        placed |= 1u << c;
    };
    for (const auto& hand : g.hands) {
        if (hand[0] == -1) FUZZ_CHECK(hand[1] == -1 && hand[2] == -1);
        for (int c : hand)
            place(c);
    }
    for (std::size_t j = 0; j < 3; ++j) {
        place(g.human[j]);
        place(g.mid[j]);
    }
    FUZZ_CHECK(g.mid[2] != -1);
    FUZZ_CHECK(g.hasUsedPile || g.used.empty());
    FUZZ_CHECK(g.used.size() <= 32);
    for (int c : g.used)
        FUZZ_CHECK(c >= 0 && c <= 31);
    if (g.mixed) FUZZ_CHECK(g.topcard < static_cast<int>(g.used.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        check(save_record::ReadRecord(text));
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return 0;
}
