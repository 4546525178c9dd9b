/*
 * Checks the length and loudness of the synthesized clips, then plays known and unknown clips
 * through the mixer.
 */
#include "engine/sdl/sound.hpp"

#include "art/art.hpp"
#include "art/pictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(SdlSound, ClipsAreShortAndNeitherSilentNorClipped) {
    for (const auto& pcm : {art::synthesize_card(22050), art::synthesize_knock(22050)}) {
        // With a rate of 22050 the bounds are 1102 and 11025 samples.
        EXPECT_GT(pcm.size(), 22050u / 20);
        EXPECT_LT(pcm.size(), 22050u / 2);
        // Compared by absolute value, so a negative peak counts as well.
        const auto loudest = std::max_element(
            pcm.begin(), pcm.end(), [](auto a, auto b) { return std::abs(a) < std::abs(b); });
        EXPECT_GT(std::abs(*loudest), 3000);
        EXPECT_LE(std::abs(*loudest), 32000);
    }
}

TEST(SdlSound, PlayingIsHarmlessWithTheDummyDeviceAndWithUnknownClips) {
    ASSERT_EQ(SDL_Init(0), 0);
    engine::Log log;
    log.set_stderr(false);
    {
        // The inner scope destroys the mixer before SDL_Quit runs.
        engine::sdl::MixerAudio audio(log);
        art::add_sounds(audio);
        audio.play(std::string(art::sounds::card), {0, 0, -1});
        audio.play(std::string(art::sounds::knock), {-8, 0, 0});
        audio.play("no such clip", {});
        // The unknown clip is counted too, hence 3.
        EXPECT_EQ(audio.played(), 3u);
    }
    SDL_Quit();
}

} // namespace
