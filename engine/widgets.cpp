#include "engine/widgets.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

void Slider::set(float v) {
    v = std::clamp(v, min, max);
    if (whole_numbers) v = std::round(v);
    if (v == value) return;
    value = v;
    if (on_change) on_change(v);
}

void InputField::set(std::string v) {
    if (max_length > 0 && v.size() > max_length) {
        // Cut on a character boundary so an umlaut is never split.
        std::size_t cut = max_length;
        while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;
        v.resize(cut);
    }
    if (v == text) return;
    text = std::move(v);
    if (on_change) on_change(text);
}

} // namespace engine
