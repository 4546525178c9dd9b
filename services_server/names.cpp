/*
 * Checks account names and passwords, and derives from a name the two strings it is compared by.
 * name_problem decodes a name one code point at a time and accepts what is_letter and a few extra
 * characters allow. name_key decodes the same way, folds each code point and encodes it again, and
 * NameSkeleton passes that key through ICU. The ranges in is_letter and fold belong together: a
 * capital admitted without a folding would let two spellings of one name get different keys.
 */
#include "services_server/names.hpp"

#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <cstdint>
#include <stdexcept>

namespace services {

namespace {

// Both limits count code points, not bytes: "Jörg" counts as 4 although it takes 5 bytes.
constexpr std::size_t min_name = 3;
constexpr std::size_t max_name = 24;

// Decodes one UTF-8 code point at `at`, rejecting overlong forms and surrogates.
std::optional<char32_t> decode(std::string_view s, std::size_t& at) {
    // The caller must pass at < s.size(). `at` moves only when a code point is returned.
    const auto b0 = static_cast<unsigned char>(s[at]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++at;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1Fu;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0Fu;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07u;
    } else {
        return std::nullopt;
    }
    // The last continuation byte sits at at + extra, so a sequence cut short by the end of the
    // text is refused before it is read.
    if (at + static_cast<std::size_t>(extra) >= s.size()) return std::nullopt;
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: C3 B6 gives 3, then (3 << 6) | 0x36 = 0xF6, which
        // is "ö".
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // The smallest code point that needs 0, 1, 2 or 3 extra bytes. C1 81 decodes to 0x41, below
    // 0x80, and is refused, so "A" has a single spelling in bytes.
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    at += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// The inverse of decode, writing the shortest form. It checks no range and relies on getting code
// points that decode has accepted.
void encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The letters a name may hold: those whose case folding below knows them.
bool is_letter(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7; // Latin-1 letters
    if (c >= 0x100 && c <= 0x17F) return true;                 // Latin Extended-A
    // 0x3A2 is unassigned, and 0x3AA to 0x3B0 are left out because fold has no rule for the
    // capitals among them.
    if (c >= 0x391 && c <= 0x3C9) return c != 0x3A2 && (c <= 0x3A9 || c >= 0x3B1);
    if (c >= 0x400 && c <= 0x45F) return true; // Cyrillic
    return false;
}

char32_t fold(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    // Capitals are even here and the small letter follows, so c | 1 turns 0x100 into 0x101 and
    // leaves 0x101 alone. The dotted capital I (0x130) has no such partner and becomes a plain i.
    if (c >= 0x100 && c <= 0x137) return c == 0x130 ? U'i' : (c | 1);
    // Here the capitals are the odd ones: 0x139 becomes 0x13A, while even values are small letters
    // already.
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c | 1;
    // The small form of this letter lies outside its block, in Latin-1.
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3A9) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    // These sit 0x50 below their small letters, not 0x20: 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

} // namespace

std::optional<std::string> name_problem(std::string_view name) {
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < name.size()) {
        const auto cp = decode(name, at);
        if (!cp) return "the name is not valid UTF-8";
        const char32_t c = *cp;
        const bool ok =
            is_letter(c) || (c >= '0' && c <= '9') || c == ' ' || c == '_' || c == '-' || c == '.';
        if (!ok) return "a name holds only letters, digits, spaces, '_', '-' and '.'";
        ++count;
    }
    // Checked before the spaces, so front() and back() are not called on an empty name.
    if (count < min_name || count > max_name) return "a name has 3 to 24 characters";
    if (name.front() == ' ' || name.back() == ' ')
        return "a name does not begin or end with a space";
    return std::nullopt;
}

std::string name_key(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t at = 0;
    while (at < name.size()) {
        const auto cp = decode(name, at);
        // A name that was not checked first yields the key of its valid beginning.
        if (!cp) break;
        encode(fold(*cp), out);
    }
    return out;
}

void NameSkeleton::Close::operator()(USpoofChecker* checker) const {
    uspoof_close(checker);
}

NameSkeleton::NameSkeleton() {
    UErrorCode status = U_ZERO_ERROR;
    checker_.reset(uspoof_open(&status));
    if (U_FAILURE(status) || !checker_)
        throw std::runtime_error(std::string("ICU's spoof checker cannot be opened: ") +
                                 u_errorName(status));
}

NameSkeleton::~NameSkeleton() = default;
// The moved-from object holds no checker and must not be called until another is moved into it.
NameSkeleton::NameSkeleton(NameSkeleton&&) noexcept = default;
NameSkeleton& NameSkeleton::operator=(NameSkeleton&&) noexcept = default;

std::string NameSkeleton::operator()(std::string_view name) const {
    // Folded first, since the skeleton keeps case ("ALICE" stays apart from "alice"); folded
    // again after, since it maps some lower-case look-alikes to capitals ("0" to "O").
    auto folded = icu::UnicodeString::fromUTF8(name_key(name));
    // ICU's full folding goes further than name_key: "ß" becomes "ss" and a final sigma an
    // ordinary one.
    folded.foldCase();
    icu::UnicodeString skeleton;
    UErrorCode status = U_ZERO_ERROR;
    uspoof_getSkeletonUnicodeString(checker_.get(), 0, folded, skeleton, &status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU cannot make a name's skeleton: ") +
                                 u_errorName(status));
    skeleton.foldCase();
    std::string out;
    skeleton.toUTF8String(out);
    return out;
}

// Length is counted in bytes, so a letter such as "é" in UTF-8 counts twice.
std::optional<std::string> password_problem(std::string_view password) {
    if (password.size() < 8 || password.size() > 128) return "a password has 8 to 128 bytes";
    return std::nullopt;
}

} // namespace services
