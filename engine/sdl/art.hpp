#pragma once

#include "engine/backend.hpp"
#include "engine/log.hpp"
#include "engine/sdl/fonts.hpp"
#include "engine/sdl/handles.hpp"
#include "engine/sdl/paint.hpp"

#include <functional>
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
    // The picture seen from the near side, while the sprite is not turned round; the picture
    // itself shows once it is turned past a quarter. Empty: the same picture both sides.
    std::string back;
};

// The pictures Sprite::image and Image::image name: the widgets' own parts, painted when the
// window opens, and whatever the program adds (see ArtLoader).
class Pictures {
public:
    Pictures(SDL_Renderer* renderer, Log& log);

    // Null, and one log line per name, for a name nobody painted.
    const Picture* find(std::string_view name) const;
    std::vector<std::string> names() const;

    // A sprite is drawn at the world size times its object's scale; on the screen the picture is
    // stretched over the widget's rectangle, `border` pixels at each edge kept unstretched.
    // `back`: the picture seen while the sprite is not turned round (see Picture::back).
    void add(const std::string& name, const Canvas& canvas, float world_width, float world_height,
             int border = 0, std::string back = {});

private:
    SDL_Renderer* renderer_;
    Log& log_;
    std::map<std::string, Picture, std::less<>> pictures_;
    mutable std::set<std::string, std::less<>> missing_;
};

// A program's own pictures and sound clips: the back end calls it once the window is open,
// before the first frame, with the fonts to paint text into pictures.
using ArtLoader = std::function<void(Pictures& pictures, Fonts& fonts, Audio& audio)>;

} // namespace engine::sdl
