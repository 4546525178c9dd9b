#pragma once

#include "engine/sdl/frame.hpp"
#include "engine/widgets.hpp"
#include "tests/sdl/window.hpp"

#include <algorithm>
#include <string>
#include <vector>

// Each shown label whose text needs more room than its rectangle has, by name: laid out as the
// window lays it out, wrapped and made smaller where needed.
inline std::vector<std::string> LabelsThatDoNotFit(Window& w) {
    std::vector<std::string> out;
    const engine::sdl::Frame frame = w.sdl->layout_of(*w.engine->scene());
    for (const auto& item : frame.ui) {
        const auto* t = item.object->get<engine::Text>();
        if (!t || t->text.empty() || item.in_scroll || item.rect.w < 1 || item.rect.h < 1) continue;
        const auto* rt = item.object->get<engine::RectTransform>();
        const bool bold = rt && rt->bold;
        const auto tl = engine::sdl::layout_text(w.sdl->fonts(), t->text, t->size, item.scale, bold,
                                                 item.rect.w, item.rect.h, true);
        int widest = 0;
        for (const auto& l : tl.lines)
            widest = std::max(widest, w.sdl->fonts().width(l, tl.px, bold));
        if (tl.height() > item.rect.h + 0.5f || static_cast<float>(widest) > item.rect.w)
            out.push_back(item.object->name() + " \"" + t->text + "\"");
    }
    return out;
}
