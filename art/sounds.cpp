/*
 * Computes the card and knock clips as 16-bit samples and registers them with the audio engine.
 * Both are built sample by sample from fading noise or tones and pass through to_pcm at the end.
 * The noise generators have fixed seeds, so a clip does not vary from one start to the next.
 */
#include "art/art.hpp"
#include "art/pictures.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace art {

namespace {

constexpr int kRate = 22050;
constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

std::int16_t to_pcm(float v) {
    // Clamping first keeps loud sums from overflowing the 16-bit range: 1.5 becomes 32000, not
    // 48000.
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32000.0f));
}

} // namespace

std::vector<std::int16_t> synthesize_card(int rate) {
    // Filtered noise with a quick attack and a fast fall: a card sliding over felt.
    const int n = rate * 90 / 1000;
    std::vector<std::int16_t> out(static_cast<std::size_t>(n));
    std::minstd_rand noise(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    float low = 0, prev = 0;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        // The volume rises from 0 over 4 ms while the exponential fall already runs.
        const float env = std::min(t / 0.004f, 1.0f) * std::exp(-t / 0.025f);
        low += 0.35f * (u(noise) - low);
        const float band = low - prev; // a crude high-pass over the low-pass: a soft hiss
        prev = low;
        out[static_cast<std::size_t>(i)] = to_pcm(2.2f * band * env + 0.25f * low * env);
    }
    return out;
}

std::vector<std::int16_t> synthesize_knock(int rate) {
    // Two knocks 150 ms apart: a falling low tone with a click on top.
    const int n = rate * 320 / 1000;
    std::vector<std::int16_t> out(static_cast<std::size_t>(n));
    std::minstd_rand noise(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        float v = 0;
        for (float start : {0.0f, 0.15f}) {
            const float s = t - start;
            if (s < 0) continue;
            // The pitch falls from 180 to 120 Hz within 50 ms, counted afresh for each knock.
            const float freq = 180.0f - 60.0f * std::min(s / 0.05f, 1.0f);
            v += 0.8f * std::sin(kTau * freq * s) * std::exp(-s / 0.04f);
            v += 0.5f * u(noise) * std::exp(-s / 0.004f);
        }
        out[static_cast<std::size_t>(i)] = to_pcm(v);
    }
    return out;
}

void add_sounds(engine::Audio& audio) {
    // The rate passed to add must be the one used for the synthesis, or pitch and length would
    // change.
    audio.add(std::string(sounds::card), synthesize_card(kRate), kRate);
    audio.add(std::string(sounds::knock), synthesize_knock(kRate), kRate);
}

} // namespace art
