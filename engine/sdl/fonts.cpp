/*
 * Finds a DejaVu Sans file on disk, opens it at the pixel sizes asked for, and measures, wraps and
 * draws text with SDL_ttf. Measuring and drawing go through font(), which opens a size on first
 * use and keeps it in fonts_; when it gives null, the callers fall back to a plain value instead
 * of failing. wrap() looks in its own cache and leaves a miss to break_lines(), which measures
 * with width() and so fills the width cache too. Both caches use the key layout of measure_key()
 * and the limit kKeptMeasures.
 */
#include "engine/sdl/fonts.hpp"

#include <array>
#include <cstdlib>
#include <system_error>

namespace engine::sdl {

namespace fs = std::filesystem;

namespace {

// Enough for every label of a few screens; a typed text makes a new entry per letter, so the
// kept ones are dropped all at once when there are more.
constexpr std::size_t kKeptMeasures = 4096;

std::string measure_key(std::string_view text, int px, bool bold, int max_width = 0) {
    std::string key(text);
    // The zero byte parts the text from the numbers, and the style letter parts the size from the
    // width: "Play" at 24 px, regular, no limit ends in "24r0". Without them a text ending in
    // digits could share a key with another size.
    key += '\0';
    key += std::to_string(px);
    key += bold ? 'b' : 'r';
    key += std::to_string(max_width);
    return key;
}

} // namespace

fs::path find_font(const std::string& given) {
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable path from throwing, so the search just
    // goes on to the next place.
    if (!given.empty() && fs::is_regular_file(given, ec)) return given;
    if (const char* env = std::getenv("MIRVALO_FONT"); env && fs::is_regular_file(env, ec))
        return env;
    static constexpr std::array<const char*, 5> folders{
        "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF",
        "/usr/share/fonts/dejavu-sans-fonts", "/usr/local/share/fonts"};
    for (const char* folder : folders) {
        const fs::path p = fs::path(folder) / "DejaVuSans.ttf";
        if (fs::is_regular_file(p, ec)) return p;
    }
    // A failed open or step sets ec, which ends the walk; a folder that cannot be read then counts
    // as no font found.
    for (fs::recursive_directory_iterator it("/usr/share/fonts", ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename() == "DejaVuSans.ttf") return it->path();
    return {};
}

Fonts::Fonts(Log& log, const std::string& given_path) : log_(log), regular_(find_font(given_path)) {
    if (regular_.empty()) {
        log_.error("no font found: install fonts-dejavu-core or set MIRVALO_FONT to a .ttf file; "
                   "texts are not drawn");
        return;
    }
    std::error_code ec;
    const fs::path bold = regular_.parent_path() / "DejaVuSans-Bold.ttf";
    if (fs::is_regular_file(bold, ec)) bold_ = bold;
    log_.info("font {}", regular_.string());
}

TTF_Font* Fonts::font(int px, bool bold) {
    if (!ok() || px < 4) return nullptr;
    // operator[] makes an empty slot for a new size. If opening fails the slot stays null, so the
    // next call for it tries again.
    auto& slot = fonts_[{px, bold}];
    if (!slot) {
        const fs::path& file = bold && !bold_.empty() ? bold_ : regular_;
        slot.reset(TTF_OpenFont(file.c_str(), px));
        if (!slot) {
            log_.error("cannot open the font {} at {} px: {}", file.string(), px, TTF_GetError());
            return nullptr;
        }
        // Without a bold file the regular one is opened a second time under the bold key, and the
        // style is set on that handle alone, so regular text at this size is unaffected.
        if (bold && bold_.empty()) TTF_SetFontStyle(slot.get(), TTF_STYLE_BOLD);
    }
    return slot.get();
}

int Fonts::line_height(int px, bool bold) {
    TTF_Font* f = font(px, bold);
    return f ? TTF_FontLineSkip(f) : px;
}

int Fonts::width(std::string_view line, int px, bool bold) {
    TTF_Font* f = font(px, bold);
    if (!f || line.empty()) return 0;
    std::string key = measure_key(line, px, bold);
    if (auto it = widths_.find(key); it != widths_.end()) return it->second;
    int w = 0, h = 0;
    // A string_view need not end in a zero byte, which the C call relies on.
    const std::string s(line);
    if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
    if (widths_.size() >= kKeptMeasures) widths_.clear();
    widths_.emplace(std::move(key), w);
    return w;
}

std::vector<std::string> Fonts::wrap(std::string_view text, int px, bool bold, int max_width) {
    std::string key = measure_key(text, px, bold, max_width);
    if (auto it = wrapped_.find(key); it != wrapped_.end()) return it->second;
    std::vector<std::string> lines = break_lines(text, px, bold, max_width);
    if (wrapped_.size() >= kKeptMeasures) wrapped_.clear();
    wrapped_.emplace(std::move(key), lines);
    return lines;
}

std::vector<std::string> Fonts::break_lines(std::string_view text, int px, bool bold,
                                            int max_width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The `<=` gives an empty text one empty line, and "a\n" a second, empty one.
    while (start <= text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        std::string line;
        std::size_t pos = 0;
        while (pos <= para.size()) {
            std::size_t sp = para.find(' ', pos);
            if (sp == std::string_view::npos) sp = para.size();
            const std::string_view word = para.substr(pos, sp - pos);
            std::string candidate =
                line.empty() ? std::string(word) : line + " " + std::string(word);
            // The test for an empty line lets a too wide word start a line, so no blank line is
            // put before it. With no font, width() is 0 and only '\n' breaks.
            if (max_width > 0 && !line.empty() && width(candidate, px, bold) > max_width) {
                lines.push_back(std::move(line));
                line = std::string(word);
            } else {
                line = std::move(candidate);
            }
            pos = sp + 1;
        }
        lines.push_back(std::move(line));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

Owned<SDL_Surface> Fonts::render(std::string_view line, int px, bool bold) {
    TTF_Font* f = font(px, bold);
    if (!f || line.empty()) return nullptr;
    const std::string s(line);
    Owned<SDL_Surface> surface(TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255}));
    if (!surface) {
        log_.warning("cannot draw the text \"{}\": {}", s, TTF_GetError());
        return nullptr;
    }
    // Canvas::draw_mask reads alpha from the top byte of each 32-bit pixel, so other formats are
    // converted here. A failed conversion leaves the handle null.
    if (surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        surface.reset(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    }
    return surface;
}

} // namespace engine::sdl
