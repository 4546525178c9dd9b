// Apart from the rest of the back end: Xlib's names and macros stay in this file.
#include "engine/sdl/x11_window.hpp"

#include <SDL_syswm.h>

namespace engine::sdl {

std::optional<SDL_Point> x11_window_size(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    // The library SDL itself has loaded, asked by name: no link of our own to it.
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib) return {};
    using GetAttributes = Status (*)(Display*, ::Window, XWindowAttributes*);
    const auto get =
        reinterpret_cast<GetAttributes>(SDL_LoadFunction(xlib, "XGetWindowAttributes"));
    XWindowAttributes a{};
    const bool read = get && get(info.info.x11.display, info.info.x11.window, &a) != 0;
    SDL_UnloadObject(xlib);
    if (!read) return {};
    return SDL_Point{a.width, a.height};
#else
    (void)window;
    return {};
#endif
}

} // namespace engine::sdl
