#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct USpoofChecker;

// Account names and passwords as the service accepts them.
namespace services {

// A name: 3..24 code points of valid UTF-8; letters (Latin, Greek, Cyrillic), digits, space,
// '_', '-', '.'; no leading or trailing space. Returns why not, or nothing when it is fine.
std::optional<std::string> name_problem(std::string_view name);

// The name as uniqueness compares it: letters folded to lower case ("Jörg" and "JÖRG" are one
// name). Every store keeps this key unique. Only defined for names name_problem accepts.
std::string name_key(std::string_view name);

// The name as people see it, for telling look-alikes apart: the confusable skeleton of Unicode's
// security mechanisms (UTS #39, by ICU's spoof checker) of the name's key, case-folded before
// and after. "alice", "ALICE" and "alice" spelled with a Cyrillic a (U+0430) share one
// skeleton, as do "Olivia" and "0livia". Names with one key always share their skeleton, so a
// store that keeps the skeleton unique keeps the key unique too. Once made, it is safe to use
// from several threads.
class NameSkeleton {
public:
    // Throws std::runtime_error when ICU's confusables data cannot be loaded.
    NameSkeleton();
    ~NameSkeleton();
    NameSkeleton(NameSkeleton&&) noexcept;
    NameSkeleton& operator=(NameSkeleton&&) noexcept;

    // Like name_key, only defined for names name_problem accepts. Throws std::runtime_error
    // when ICU fails (out of memory).
    std::string operator()(std::string_view name) const;

private:
    struct Close {
        void operator()(USpoofChecker* checker) const;
    };
    std::unique_ptr<USpoofChecker, Close> checker_;
};

// A password: 8..128 bytes. Returns why not, or nothing.
std::optional<std::string> password_problem(std::string_view password);

} // namespace services
