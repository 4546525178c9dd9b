#pragma once

#include "engine/scene.hpp"
#include "net/session.hpp"

// The networking client delivers what has arrived once per frame, on the game's thread, in
// whichever scene is loaded. While connected, frames keep running even in a loop that skips idle
// time: a message may come at any moment.
inline void PumpEachFrame(engine::Scene& scene, net::Session* online) {
    if (!online) return;
    scene.on_frame([online] { online->client().pump(); },
                   [online] { return online->client().connected() || online->client().busy(); });
}
