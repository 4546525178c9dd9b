/*
 * Computes two short clips at start-up, wraps each in an in-memory WAVE image and hands it to
 * SDL2_mixer, which keeps the decoded chunk under the clip's name. Playing looks the name up,
 * starts the chunk on a free channel and pans it by world x. The flag open_ records whether the
 * device opened; without it playing only counts, and the destructor has nothing to release.
 */
#include "engine/sdl/sound.hpp"

#include "engine/pictures.hpp"
#include "engine/ui_layout.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace engine::sdl {

namespace {

constexpr int kRate = 22050;
constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// Clamps before scaling, so a mix louder than full scale flattens instead of wrapping: 0.5 gives
// 16000, 1.3 gives 32000.
std::int16_t to_pcm(float v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32000.0f));
}

// A RIFF/WAVE image of the samples, so that the mixer converts them to the device's format.
std::vector<std::uint8_t> wave_file(const std::vector<std::int16_t>& pcm, int rate) {
    std::vector<std::uint8_t> out;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const auto bytes = static_cast<std::uint32_t>(pcm.size() * 2);
    tag("RIFF");
    // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
    // samples: 1984 samples are 3968 bytes and give 4004.
    u32(36 + bytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * 2));
    u16(2);
    u16(16);
    tag("data");
    u32(bytes);
    for (std::int16_t s : pcm)
        u16(static_cast<std::uint16_t>(s));
    return out;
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
        // Rising from zero over 4 ms avoids a click at the start; the fall leaves about 3% at the
        // end of the 90 ms.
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
            // s is the time since this knock began. When the second starts, the first has decayed
            // to about 2%; sums above 1 are left to to_pcm.
            const float s = t - start;
            if (s < 0) continue;
            const float freq = 180.0f - 60.0f * std::min(s / 0.05f, 1.0f);
            v += 0.8f * std::sin(kTau * freq * s) * std::exp(-s / 0.04f);
            v += 0.5f * u(noise) * std::exp(-s / 0.004f);
        }
        out[static_cast<std::size_t>(i)] = to_pcm(v);
    }
    return out;
}

MixerAudio::MixerAudio(Log& log) : log_(log) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_.warning("no sound: {}", SDL_GetError());
        return;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log_.warning("no sound device, playing silently: {}", Mix_GetError());
        // The destructor does nothing while open_ is false, so the subsystem has to be shut down
        // here.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
    Mix_AllocateChannels(16);
    add(std::string(sounds::card), synthesize_card(kRate), kRate);
    add(std::string(sounds::knock), synthesize_knock(kRate), kRate);
}

MixerAudio::~MixerAudio() {
    if (!open_) return;
    // Playback stops before the chunks it reads are freed, and they go before the mixer closes;
    // left to the member destructors, they would outlive it.
    Mix_HaltChannel(-1);
    chunks_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerAudio::add(const std::string& name, const std::vector<std::int16_t>& pcm, int rate) {
    const std::vector<std::uint8_t> file = wave_file(pcm, rate);
    // The mixer decodes into a buffer of its own and, given 1, closes rw even on failure, so file
    // need only live until this function returns.
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    Owned<Mix_Chunk> chunk(rw ? Mix_LoadWAV_RW(rw, 1) : nullptr);
    if (!chunk) {
        log_.warning("cannot load the sound {}: {}", name, Mix_GetError());
        return;
    }
    chunks_[name] = std::move(chunk);
}

void MixerAudio::play(const std::string& clip, const Vec3& at) {
    ++played_;
    if (!open_) return;
    auto it = chunks_.find(clip);
    if (it == chunks_.end()) {
        // The insert succeeds only the first time, so a missing clip that is played often logs one
        // line.
        if (unknown_.insert(clip).second) log_.warning("no sound named \"{}\"", clip);
        return;
    }
    const int channel = Mix_PlayChannel(-1, it->second.get(), 0);
    if (channel < 0) return; // every channel busy: this one is dropped
    const float pan = std::clamp(at.x / kWorldRight, -1.0f, 1.0f);
    // Pan 0 gives 127 on both sides; at the right edge right is 204 and left 50, so the far side
    // is never mute.
    const auto right = static_cast<std::uint8_t>(std::lround(127.0f + 128.0f * pan * 0.6f));
    Mix_SetPanning(channel, static_cast<std::uint8_t>(254 - right), right);
}

} // namespace engine::sdl
