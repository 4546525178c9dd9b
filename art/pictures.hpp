#pragma once

#include <string>
#include <string_view>

namespace art::pictures {

// Names of the game's pictures, for Sprite::image and Image::image. They are painted by our own
// code (art::load) when the window opens. A sprite is drawn at its picture's world size
// (below, in world units at scale 1) times the object's scale; on the screen a picture is
// stretched over the widget's rectangle (frames, buttons and panels keep their corners).
//
// Suit codes: 1 clubs, 2 spades, 3 hearts, 4 diamonds.
// Rank codes: 1 seven, 2 eight, 3 nine, 4 ten, 5 jack, 6 queen, 7 king, 8 ace.
inline std::string card(int suit, int rank) {
    return "card_" + std::to_string(suit) + "_" + std::to_string(rank);
}
// The face of a card sprite is seen when its rotation about the vertical axis is near 180, the
// back (this picture) when near 0; the turn between is drawn narrowing and widening.
inline constexpr std::string_view card_back = "card_back";
inline constexpr float card_width = 0.035f, card_height = 0.05f;

inline constexpr std::string_view heart = "heart"; // 1 x 1
inline constexpr std::string_view arrow = "arrow"; // 1 x 0.6, points right
inline constexpr std::string_view white = "white"; // 1 x 1, a plain picture to tint

// The two looks ("Des" 0 old, 1 new); each 2.5 x 1.5 (seat boxes) or 1 x 1 (the rest).
inline std::string seat_box(int look) {
    return look == 0 ? "seat_box_0" : "seat_box_1";
}
inline constexpr std::string_view seat_box_background = "seat_box_background"; // new look only
inline std::string frame(int look) {
    return look == 0 ? "frame_0" : "frame_1";
}
inline std::string button(int look) {
    return look == 0 ? "button_0" : "button_1";
}
inline std::string menu_button(int look) {
    return look == 0 ? "menu_button_0" : "menu_button_1";
}
inline std::string panel(int look) {
    return look == 0 ? "panel_0" : "panel_1";
}
// The table under everything: 17.78 x 10, exactly the camera's view at scale 1.
inline std::string background(int look) {
    return look == 0 ? "background_0" : "background_1";
}

// Eight emote faces, index 0..7; 1 x 1.
inline std::string emote(int index) {
    return "emote_" + std::to_string(index);
}

} // namespace art::pictures

namespace art::sounds {
// Clip names for Audio::play.
inline constexpr std::string_view card = "card";
inline constexpr std::string_view knock = "knock";
} // namespace art::sounds
