#pragma once

#include "engine/log.hpp"
#include "engine/sdl/fonts.hpp"
#include "engine/sdl/handles.hpp"
#include "engine/sdl/paint.hpp"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine::sdl {

struct Picture {
    Owned<SDL_Texture> texture;
    Owned<SDL_Surface> surface; // the pixels, for the software renderer's scaled copies
    bool opaque = false;
    int width = 0, height = 0; // pixels
    float world_width = 1, world_height = 1;
    // Pixels at each edge kept unstretched when the picture covers a widget's rectangle.
    int border = 0;
    // The picture seen from the near side (a card's back); empty: the same picture both sides.
    std::string back;
};

// Every picture the game uses, painted by our own code when the window opens (no files).
class Pictures {
public:
    Pictures(SDL_Renderer* renderer, Fonts& fonts, Log& log);

    // Null, and one log line per name, for a name nobody painted.
    const Picture* find(std::string_view name) const;
    std::vector<std::string> names() const;

    void add(const std::string& name, const Canvas& canvas, float world_width, float world_height,
             int border = 0, std::string back = {});

private:
    SDL_Renderer* renderer_;
    Log& log_;
    std::map<std::string, Picture, std::less<>> pictures_;
    mutable std::set<std::string, std::less<>> missing_;
};

// The painters behind Pictures, each returning one picture; exposed for the tests.
Canvas paint_card_face(Fonts& fonts, int suit, int rank);
Canvas paint_card_back();
void paint_all(Pictures& pictures, Fonts& fonts);

} // namespace engine::sdl
