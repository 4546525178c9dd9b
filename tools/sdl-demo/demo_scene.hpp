#pragma once

#include "engine/scene.hpp"

namespace demo {

struct DemoOptions {
    int moving_cards = 8; // cards travelling round the table, each turning as it goes
    int look = 1;         // 0 old, 1 new
};

// The demo table: background, a row of cards that travel and turn by animation clips, a face-up
// and a face-down card, a world label, and on the screen a "Deal" button with a counter label,
// a toggle, a slider, an input field and a scroll view with a long text.
//
// Objects the tests look for: "DealButton" (its label "DealLabel" counts the taps),
// "SoundToggle", "SpeedSlider", "NameField", "Rules" (the scroll view), "FaceUp", "FaceDown".
void build_demo_scene(engine::Scene& scene, const DemoOptions& options = {});

} // namespace demo
