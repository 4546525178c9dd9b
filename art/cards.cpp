/*
 * Paints the game's pictures in memory from simple shapes and font glyphs and registers them under
 * the names in art::pictures. The helpers build up a card in layers: a blank card, then the corner
 * indices, then the middle. add_pictures calls them for the cards and paints the remaining
 * pictures in place, mostly in pairs for the old and the new look. load is the entry point that
 * adds the pictures and then the sounds.
 */
#include "art/art.hpp"
#include "art/pictures.hpp"

#include <array>
#include <string>

namespace art {

namespace {

using engine::sdl::Canvas;
using engine::sdl::Fonts;
using engine::sdl::Pictures;
using engine::sdl::Rgba;

// The pixel size has nearly the same proportions as the world size 0.035 x 0.05 (200 / 286 is
// about 0.7), so a card is not visibly distorted.
constexpr int kCardW = 200, kCardH = 286;
constexpr Rgba kRed{200, 24, 36, 255};
constexpr Rgba kBlack{20, 20, 24, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

// Suit codes 1..4: clubs, spades, hearts, diamonds. Rank codes 1..8: 7, 8, 9, 10, J, Q, K, A.
constexpr std::array<const char*, 4> kSuitSigns{"\u2663", "\u2660", "\u2665", "\u2666"};
constexpr std::array<const char*, 8> kRankNames{"7", "8", "9", "10", "J", "Q", "K", "A"};

void text(Canvas& c, Fonts& fonts, std::string_view s, int px, bool bold, float cx, float cy,
          Rgba colour) {
    // When the font gives no mask for the string, nothing is drawn and the picture simply lacks
    // that sign.
    if (auto mask = fonts.render(s, px, bold)) c.draw_mask(*mask, cx, cy, colour);
}

Canvas blank_card() {
    Canvas c(kCardW, kCardH);
    c.fill_rounded(0, 0, kCardW, kCardH, 18, {250, 250, 244, 255});
    // The half pixel offset and the size reduced by one keep the outline's path just inside the
    // canvas.
    c.stroke_rounded(0.5f, 0.5f, kCardW - 1, kCardH - 1, 18, 3, {140, 140, 150, 255});
    return c;
}

// Expects a suit from 1 to 4 and a rank from 1 to 8; both are reduced by one to index the tables,
// with no range check.
Canvas corner_card(Fonts& fonts, int suit, int rank) {
    // The blank card is painted once, at the first call, and copied for each face.
    static const Canvas blank = blank_card();
    Canvas c = blank;
    const Rgba ink = suit >= 3 ? kRed : kBlack;
    const std::string_view name = kRankNames[static_cast<std::size_t>(rank - 1)];
    // The corner index: big enough to read on a phone when the cards lie small.
    for (int side = 0; side < 2; ++side) {
        // The index is drawn in the same corner both times, with a half turn after each: the first
        // turn carries it to the opposite corner, the second brings the card upright again. Only
        // "10" has two characters and gets the smaller size 50 to fit.
        text(c, fonts, name, name.size() > 1 ? 50 : 60, true, 34, 40, ink);
        text(c, fonts, kSuitSigns[static_cast<std::size_t>(suit - 1)], 46, false, 34, 88, ink);
        c.rotate_half_turn();
    }
    return c;
}

// Paints a rounded box with an optional edge. An edge width of 0 leaves the outline out, and the
// edge colour is then unused, as for the seat box background.
Canvas panel_like(int w, int h, float radius, Rgba fill, Rgba edge, float edge_width) {
    Canvas c(w, h);
    c.fill_rounded(0, 0, static_cast<float>(w), static_cast<float>(h), radius, fill);
    if (edge_width > 0)
        c.stroke_rounded(0.5f, 0.5f, static_cast<float>(w) - 1, static_cast<float>(h) - 1, radius,
                         edge_width, edge);
    return c;
}

Canvas paint_card_face(Fonts& fonts, int suit, int rank) {
    Canvas c = corner_card(fonts, suit, rank);
    const Rgba ink = suit >= 3 ? kRed : kBlack;
    const char* sign = kSuitSigns[static_cast<std::size_t>(suit - 1)];
    const float cx = kCardW / 2.0f, cy = kCardH / 2.0f;
    // Ranks 5 to 7 are jack, queen and king. The field spans 52 to 148 across and 62 to 224 down,
    // so its middle is the card's middle (100, 143).
    if (rank >= 5 && rank <= 7) {
        // Face cards: a framed letter over the suit.
        c.fill_rounded(52, 62, 96, 162, 10, {246, 236, 206, 255});
        c.stroke_rounded(52, 62, 96, 162, 10, 3, ink);
        text(c, fonts, kRankNames[static_cast<std::size_t>(rank - 1)], 84, true, cx, cy - 22, ink);
        text(c, fonts, sign, 54, false, cx, cy + 48, ink);
    } else {
        // The ace, rank 8, gets a larger sign than the ranks from seven to ten.
        text(c, fonts, sign, rank == 8 ? 170 : 120, false, cx, cy, ink);
    }
    return c;
}

Canvas paint_card_back() {
    Canvas c(kCardW, kCardH);
    c.fill_rounded(0, 0, kCardW, kCardH, 18, {250, 250, 244, 255});
    c.fill_rounded(10, 10, kCardW - 20, kCardH - 20, 12, {28, 52, 128, 255});
    // A lattice of small diamonds inside the white rim.
    for (int row = 0; row < 14; ++row)
        for (int col = 0; col < 9; ++col) {
            // Odd rows are shifted by 10, half the column distance, which sets their diamonds
            // between those of the rows above and below.
            const float x = 20.0f + static_cast<float>(col) * 20.0f + (row % 2 ? 10.0f : 0.0f);
            const float y = 22.0f + static_cast<float>(row) * 19.0f;
            // Drops diamonds too near the right or lower rim. The limits are 182 and 268, so the
            // shifted last column at 190 goes, and so does the whole last row at 22 + 13 * 19 =
            // 269.
            if (x > kCardW - 18 || y > kCardH - 18) continue;
            c.fill_polygon({{x, y - 7}, {x + 6, y}, {x, y + 7}, {x - 6, y}}, {70, 104, 190, 255});
        }
    c.fill_circle(kCardW / 2.0f, kCardH / 2.0f, 34, {250, 250, 244, 255});
    c.fill_circle(kCardW / 2.0f, kCardH / 2.0f, 28, {200, 30, 40, 255});
    // Drawn after the lattice so that the line lies over the tips of the outer diamonds.
    c.stroke_rounded(16, 16, kCardW - 32, kCardH - 32, 8, 2, {250, 250, 244, 200});
    return c;
}

} // namespace

// Sizes given to add are in world units, not pixels. For the pictures that keep their corners when
// stretched, the number after the size is never smaller than the corner radius painted, for
// example 36 for a radius of 30.
void add_pictures(Pictures& p, Fonts& fonts) {
    namespace names = art::pictures;
    // Makes the 32 faces. Each is registered together with the name of the shared back, which is
    // itself added after the loop.
    for (int suit = 1; suit <= 4; ++suit)
        for (int rank = 1; rank <= 8; ++rank)
            p.add(names::card(suit, rank), paint_card_face(fonts, suit, rank), names::card_width,
                  names::card_height, 0, std::string(names::card_back));
    p.add(std::string(names::card_back), paint_card_back(), names::card_width, names::card_height);

    {
        Canvas heart(128, 128);
        // The larger dark heart goes first so that it remains as a rim around the red one; the
        // translucent circle on top is a highlight.
        heart.fill_heart(64, 66, 124, {120, 10, 20, 255});
        heart.fill_heart(64, 64, 112, {222, 34, 48, 255});
        heart.fill_circle(44, 42, 11, {255, 255, 255, 110});
        p.add(std::string(names::heart), heart, 1, 1);
    }
    {
        Canvas arrow(100, 60);
        // The dark arrow is the outline for the golden one painted over it. 100 x 60 pixels match
        // the world size of 1 x 0.6.
        arrow.fill_polygon({{4, 18}, {58, 18}, {58, 4}, {96, 30}, {58, 56}, {58, 42}, {4, 42}},
                           {60, 40, 0, 255});
        arrow.fill_polygon({{8, 22}, {62, 22}, {62, 12}, {90, 30}, {62, 48}, {62, 38}, {8, 38}},
                           {250, 206, 50, 255});
        p.add(std::string(names::arrow), arrow, 1, 0.6f);
    }
    p.add(std::string(names::white), Canvas(4, 4, kWhite), 1, 1);

    // The old look (0): square, wooden and golden. The new look (1): rounded, dark glass, cyan.
    {
        Canvas old_box = panel_like(250, 150, 6, {104, 66, 36, 255}, {206, 164, 64, 255}, 7);
        old_box.stroke_rounded(12, 12, 226, 126, 3, 2, {60, 36, 18, 255});
        p.add(names::seat_box(0), old_box, 2.5f, 1.5f, 24);
        p.add(names::seat_box(1),
              panel_like(250, 150, 30, {26, 36, 52, 225}, {120, 206, 236, 255}, 4), 2.5f, 1.5f, 36);
        p.add(std::string(names::seat_box_background),
              panel_like(250, 150, 40, {255, 255, 255, 70}, {}, 0), 2.5f, 1.5f, 44);
    }
    {
        Canvas old_frame(128, 128);
        // Only outlines are painted here, so the middle of the frame is left unfilled.
        old_frame.stroke_rounded(1, 1, 126, 126, 2, 8, {200, 160, 60, 255});
        old_frame.stroke_rounded(13, 13, 102, 102, 2, 2, {120, 84, 30, 255});
        p.add(names::frame(0), old_frame, 1, 1, 24);
        Canvas new_frame(128, 128);
        new_frame.stroke_rounded(2, 2, 124, 124, 26, 5, {235, 245, 255, 255});
        p.add(names::frame(1), new_frame, 1, 1, 30);
    }
    {
        Canvas old_button = panel_like(128, 64, 6, {150, 100, 50, 255}, {214, 176, 84, 255}, 4);
        // A translucent white band over the upper part gives the button a shine; it has to follow
        // the fill it lightens.
        old_button.fill_rounded(6, 6, 116, 24, 4, {255, 255, 255, 40});
        p.add(names::button(0), old_button, 1, 0.5f, 18);
        Canvas new_button = panel_like(128, 64, 30, {22, 142, 152, 255}, {150, 230, 236, 255}, 2);
        new_button.fill_rounded(8, 4, 112, 26, 14, {255, 255, 255, 36});
        p.add(names::button(1), new_button, 1, 0.5f, 30);
    }
    {
        Canvas old_mb = panel_like(128, 128, 8, {118, 100, 84, 255}, {214, 176, 84, 255}, 5);
        p.add(names::menu_button(0), old_mb, 1, 1, 24);
        p.add(names::menu_button(1),
              panel_like(128, 128, 48, {30, 60, 110, 255}, {150, 200, 255, 255}, 3), 1, 1, 50);
    }
    p.add(names::panel(0), panel_like(128, 128, 8, {232, 216, 172, 250}, {120, 80, 36, 255}, 5), 1,
          1, 28);
    p.add(names::panel(1), panel_like(128, 128, 28, {24, 32, 46, 238}, {110, 196, 226, 255}, 3), 1,
          1, 32);
    {
        Canvas felt(640, 360);
        felt.vertical_gradient({34, 110, 60, 255}, {16, 66, 34, 255});
        Canvas glass(640, 360);
        glass.vertical_gradient({20, 30, 52, 255}, {8, 12, 26, 255});
        glass.fill_rounded(40, 60, 560, 260, 130, {26, 74, 86, 255});
        glass.stroke_rounded(40, 60, 560, 260, 130, 3, {90, 180, 200, 255});
        // 160 / 9 is about 17.78, which with the height of 10 gives 16:9, the same ratio as the
        // 640 x 360 pixels.
        const float w = 160.0f / 9.0f;
        p.add(names::background(0), felt, w, 10);
        p.add(names::background(1), glass, w, 10);
    }
    {
        static constexpr std::array<const char*, 8> faces{"\u263A", "\u2639", "\u2665", "\u2605",
                                                          "\u266A", "!",      "?",      "\u2600"};
        // Colours belong to the faces by position, so both arrays must change together. The
        // position is also the index in the emote's name.
        static constexpr std::array<Rgba, 8> inks{
            Rgba{40, 40, 40, 255}, {40, 40, 40, 255}, {210, 30, 40, 255}, {230, 170, 0, 255},
            {30, 80, 200, 255},    {200, 60, 0, 255}, {30, 120, 60, 255}, {230, 140, 0, 255}};
        for (std::size_t i = 0; i < faces.size(); ++i) {
            Canvas e(128, 128);
            e.fill_circle(64, 64, 60, {255, 255, 255, 240});
            e.fill_circle(64, 64, 54, {255, 226, 120, 255});
            text(e, fonts, faces[i], 84, true, 64, 62, inks[i]);
            p.add(names::emote(static_cast<int>(i)), e, 1, 1);
        }
    }
}

void load(Pictures& pictures, Fonts& fonts, engine::Audio& audio) {
    add_pictures(pictures, fonts);
    add_sounds(audio);
}

} // namespace art
