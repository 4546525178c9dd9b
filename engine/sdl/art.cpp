/*
 * Paints the built-in widget parts at construction and keeps pictures by name, each as a texture
 * for the renderer and as the same pixels in a surface for scaling in software. The program's own
 * pictures go in through the same add() as the built-in ones. Drawing code looks them up with
 * find(), which answers null rather than throwing for an unknown name, while a picture that cannot
 * be made throws from add().
 */
#include "engine/sdl/art.hpp"

namespace engine::sdl {

namespace {

Canvas panel_like(int w, int h, float radius, Rgba fill, Rgba edge, float edge_width) {
    Canvas c(w, h);
    c.fill_rounded(0, 0, static_cast<float>(w), static_cast<float>(h), radius, fill);
    // The outline's rectangle is inset half a pixel on each side: a width of 96 runs from 0.5 to
    // 95.5. An edge width of 0, as for ui_track, leaves the fill alone.
    if (edge_width > 0)
        c.stroke_rounded(0.5f, 0.5f, static_cast<float>(w) - 1, static_cast<float>(h) - 1, radius,
                         edge_width, edge);
    return c;
}

} // namespace

Pictures::Pictures(SDL_Renderer* renderer, Log& log) : renderer_(renderer), log_(log) {
    // The plain widget parts, white so that a colour tints them.
    add("ui_button", panel_like(96, 48, 14, {236, 238, 242, 255}, {150, 156, 168, 255}, 2), 1, 0.5f,
        16);
    add("ui_field", panel_like(96, 48, 8, {255, 255, 255, 255}, {120, 126, 140, 255}, 2), 1, 0.5f,
        12);
    add("ui_box", panel_like(48, 48, 8, {255, 255, 255, 255}, {120, 126, 140, 255}, 3), 1, 1, 12);
    {
        Canvas knob(64, 64);
        knob.fill_circle(32, 32, 30, {110, 116, 130, 255});
        knob.fill_circle(32, 32, 27, {255, 255, 255, 255});
        add("ui_knob", knob, 1, 1);
    }
    add("ui_track", panel_like(64, 16, 8, {255, 255, 255, 255}, {}, 0), 1, 0.25f, 8);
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
    // One pixel below full alpha settles it: the break leaves the row and the outer condition ends
    // the scan.
    p.opaque = true;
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
    // A name added again replaces the earlier picture. Map nodes stay put, so pointers from find()
    // survive adds under other names.
    pictures_[name] = std::move(p);
}

const Picture* Pictures::find(std::string_view name) const {
    // An empty name asks for no picture, so it is not logged as missing.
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
