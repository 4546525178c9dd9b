#pragma once

#include <array>
#include <string>
#include <string_view>

namespace texts {

// One text in both languages; the language index `LanguageNumber` picks the entry.
using Text = std::array<std::string, 2>;

inline constexpr int English = 0;
inline constexpr int German = 1;

// A table's text field by name, for code that walks every text of a table.
template <typename Table> struct TextField {
    std::string_view name;
    Text Table::*text;
};

} // namespace texts
