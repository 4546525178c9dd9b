#pragma once

#include "engine/log.hpp"
#include "engine/sdl/handles.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::sdl {

// Looks for DejaVu Sans: the given file, then $MIRVALO_FONT, then the usual font folders of
// Debian, Fedora and Arch, then any DejaVuSans.ttf below /usr/share/fonts. Empty when none.
std::filesystem::path find_font(const std::string& given);

// DejaVu Sans at the pixel sizes asked for, with line breaking. Widths and broken lines are
// kept: the same labels are measured again every frame, and shaping a line costs far more than
// looking it up.
class Fonts {
public:
    Fonts(Log& log, const std::string& given_path);

    bool ok() const { return !regular_.empty(); }
    const std::filesystem::path& path() const { return regular_; }

    // Null when there is no font or the size is below 4 pixels.
    TTF_Font* font(int px, bool bold);
    int line_height(int px, bool bold);
    int width(std::string_view line, int px, bool bold);
    // Breaks at spaces (and at '\n') so that no line is wider than `max_width` (0: no limit); a
    // single word that is too wide stays on its own line.
    std::vector<std::string> wrap(std::string_view text, int px, bool bold, int max_width);
    // One line in white with alpha; null for an empty line or without a font.
    Owned<SDL_Surface> render(std::string_view line, int px, bool bold);

private:
    std::vector<std::string> break_lines(std::string_view text, int px, bool bold, int max_width);

    Log& log_;
    std::filesystem::path regular_;
    std::filesystem::path bold_;
    std::map<std::pair<int, bool>, Owned<TTF_Font>> fonts_;
    std::unordered_map<std::string, int> widths_;
    std::unordered_map<std::string, std::vector<std::string>> wrapped_;
};

} // namespace engine::sdl
