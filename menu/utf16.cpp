/*
 * Walks UTF-8 text character by character through Next, which tells how many bytes to advance and
 * how many 16-bit units that costs. Counting, cutting and splitting all use it, so they agree on
 * the length of any text.
 */
#include "menu/utf16.hpp"

namespace menu_text {
namespace {

struct Char {
    std::size_t bytes;
    std::size_t units;
};

// The character at the start of `s` (never empty).
Char Next(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t len = 1;
    if (b0 >= 0xF0 && b0 < 0xF8)
        len = 4;
    else if (b0 >= 0xE0)
        len = 3;
    else if (b0 >= 0xC2 && b0 < 0xE0)
        len = 2;
    // A sequence cut short or broken gives up only its first byte; the bytes after it are looked
    // at again on their own.
    if (len == 1 || len > s.size()) return {1, 1};
    for (std::size_t i = 1; i < len; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return {1, 1};
    return {len, len == 4 ? 2u : 1u};
}

} // namespace

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    while (!utf8.empty()) {
        const Char c = Next(utf8);
        units += c.units;
        utf8.remove_prefix(c.bytes);
    }
    return units;
}

std::string Utf16Cut(std::string_view utf8, std::size_t units) {
    std::size_t used = 0, bytes = 0;
    while (bytes < utf8.size()) {
        const Char c = Next(utf8.substr(bytes));
        // With 2 units allowed, "a" followed by a four-byte character gives just "a", since 1 + 2
        // is over.
        if (used + c.units > units) break;
        used += c.units;
        bytes += c.bytes;
    }
    return std::string(utf8.substr(0, bytes));
}

std::vector<std::string> Utf16Pieces(std::string_view utf8, std::size_t piece, std::size_t limit) {
    std::vector<std::string> pieces(piece == 0 ? 0 : limit / piece);
    std::size_t index = 0, inPiece = 0, total = 0;
    while (!utf8.empty() && index < pieces.size()) {
        const Char c = Next(utf8);
        if (total + c.units > limit) break;
        // The character is not consumed here: the next turn tries it again in the following piece,
        // and a unit left over in this one stays unused.
        if (inPiece + c.units > piece) {
            ++index;
            inPiece = 0;
            continue;
        }
        pieces[index].append(utf8.substr(0, c.bytes));
        inPiece += c.units;
        total += c.units;
        utf8.remove_prefix(c.bytes);
    }
    return pieces;
}

} // namespace menu_text
