#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Lengths and cuts of UTF-8 text counted in 16-bit units, as the feedback limit of 120
// characters counts them. A character is never split: one outside the basic plane counts two
// units and stays whole, and a byte that is not valid UTF-8 counts one.
namespace menu_text {

std::size_t Utf16Length(std::string_view utf8);
// The longest start of the text that has at most `units` units.
std::string Utf16Cut(std::string_view utf8, std::size_t units);
// The text's first `limit` units in pieces of at most `piece` units each, filled in order; always
// limit / piece pieces, the ones past the end of the text empty.
std::vector<std::string> Utf16Pieces(std::string_view utf8, std::size_t piece, std::size_t limit);

} // namespace menu_text
