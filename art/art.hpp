#pragma once

#include "engine/backend.hpp"
#include "engine/sdl/art.hpp"

#include <cstdint>
#include <vector>

namespace art {

// Paints every picture of art/pictures.hpp and makes every sound clip: the window's ArtLoader.
void load(engine::sdl::Pictures& pictures, engine::sdl::Fonts& fonts, engine::Audio& audio);

void add_pictures(engine::sdl::Pictures& pictures, engine::sdl::Fonts& fonts);
void add_sounds(engine::Audio& audio);

// Short clips made from numbers: a card's swish and a double knock on wood. 16-bit mono PCM.
std::vector<std::int16_t> synthesize_card(int rate);
std::vector<std::int16_t> synthesize_knock(int rate);

} // namespace art
