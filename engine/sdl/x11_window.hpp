#pragma once

#include <SDL.h>

#include <optional>

namespace engine::sdl {

// The size the X server gives the window, which SDL does not always know: without a window
// manager a request for fullscreen is answered by nobody, yet SDL takes the screen's size for
// the window's. None off X11, or when it cannot be read.
std::optional<SDL_Point> x11_window_size(SDL_Window* window);

} // namespace engine::sdl
