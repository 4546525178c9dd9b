#pragma once

#include <optional>
#include <string>
#include <string_view>

// Account names and passwords as the service accepts them.
namespace services {

// A name: 3..24 code points of valid UTF-8; letters (Latin, Greek, Cyrillic), digits, space,
// '_', '-', '.'; no leading or trailing space. Returns why not, or nothing when it is fine.
std::optional<std::string> name_problem(std::string_view name);

// The name as uniqueness compares it: letters folded to lower case ("Jörg" and "JÖRG" are one
// name). Every store keeps this key unique. Only defined for names name_problem accepts.
std::string name_key(std::string_view name);

// A password: 8..128 bytes. Returns why not, or nothing.
std::optional<std::string> password_problem(std::string_view password);

} // namespace services
