/*
 * Keeps each painted picture under its name in two forms, a texture for SDL's renderer and the
 * same pixels as a surface. The constructor hands the unfilled store to paint_all, add() converts
 * a canvas and files it, and find() lends out a pointer into the map, which keeps ownership.
 */
#include "engine/sdl/art.hpp"

namespace engine::sdl {

Pictures::Pictures(SDL_Renderer* renderer, Fonts& fonts, Log& log)
    : renderer_(renderer), log_(log) {
    paint_all(*this, fonts);
}

void Pictures::add(const std::string& name, const Canvas& canvas, float world_width,
                   float world_height, int border, std::string back) {
    // In the window's own pixel format, so that the software renderer copies without converting.
    Owned<SDL_Surface> surface(
        SDL_ConvertSurfaceFormat(canvas.to_surface().get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!surface) throw SdlError("cannot convert the picture " + name);
    Owned<SDL_Texture> texture(SDL_CreateTextureFromSurface(renderer_, surface.get()));
    if (!texture) throw SdlError("cannot make the texture of the picture " + name);
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
    Picture p;
    p.texture = std::move(texture);
    p.opaque = true;
    // One pixel with alpha below 255 settles it, and the flag in the loop condition ends the outer
    // loop too.
    for (int y = 0; y < canvas.height() && p.opaque; ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.at(x, y).a != 255) {
                p.opaque = false;
                break;
            }
    p.surface = std::move(surface);
    p.width = canvas.width();
    p.height = canvas.height();
    p.world_width = world_width;
    p.world_height = world_height;
    p.border = border;
    p.back = std::move(back);
    // Adding a name again replaces the picture at the same address. DrawContext keys its caches by
    // that address, so copies it made earlier would keep showing the old pixels.
    pictures_[name] = std::move(p);
}

const Picture* Pictures::find(std::string_view name) const {
    if (name.empty()) return nullptr;
    if (auto it = pictures_.find(name); it != pictures_.end()) return &it->second;
    if (missing_.insert(std::string(name)).second) log_.warning("no picture named \"{}\"", name);
    return nullptr;
}

std::vector<std::string> Pictures::names() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : pictures_)
        out.push_back(name);
    return out;
}

} // namespace engine::sdl
