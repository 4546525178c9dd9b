/*
 * Plays named mono 16-bit clips through SDL_mixer, panned by where they happen in the world.
 * Samples passed to add() are wrapped as an in-memory WAV, loaded as a chunk and kept by name for
 * play() to look up. When no device opens, open_ stays false and the same calls still work,
 * without sound.
 */
#include "engine/sdl/sound.hpp"

#include "engine/ui_layout.hpp"

#include <algorithm>
#include <cmath>

namespace engine::sdl {

namespace {

// A RIFF/WAVE image of the samples, so that the mixer converts them to the device's format.
std::vector<std::uint8_t> wave_file(std::span<const std::int16_t> pcm, int rate) {
    std::vector<std::uint8_t> out;
    auto u32 = [&](std::uint32_t v) {
        // Low byte first, as RIFF requires, whatever the host's byte order.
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
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes minus 8, so 100 samples give
    // 36 + 200 = 236.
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

MixerAudio::MixerAudio(Log& log) : log_(log) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_.warning("no sound: {}", SDL_GetError());
        return;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log_.warning("no sound device, playing silently: {}", Mix_GetError());
        // Undone here because the destructor returns early while open_ is false.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
    Mix_AllocateChannels(16);
}

MixerAudio::~MixerAudio() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    // Chunks must be freed before the mixer closes; as a member, the map would otherwise outlive
    // Mix_CloseAudio().
    chunks_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerAudio::add(const std::string& name, std::span<const std::int16_t> pcm, int rate) {
    if (!open_) return; // silent: nothing to load into
    const std::vector<std::uint8_t> file = wave_file(pcm, rate);
    // SDL reads these bytes in place, so `file` must live until the load ends.
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    Owned<Mix_Chunk> chunk(rw ? Mix_LoadWAV_RW(rw, 1) : nullptr);
    if (!chunk) {
        log_.warning("cannot load the sound {}: {}", name, Mix_GetError());
        return;
    }
    chunks_[name] = std::move(chunk);
}

void MixerAudio::play(const std::string& clip, const Vec3& at) {
    // Counts requests, including silent, unknown and dropped ones.
    ++played_;
    if (!open_) return;
    auto it = chunks_.find(clip);
    if (it == chunks_.end()) {
        if (unknown_.insert(clip).second) log_.warning("no sound named \"{}\"", clip);
        return;
    }
    const int channel = Mix_PlayChannel(-1, it->second.get(), 0);
    if (channel < 0) return; // every channel busy: this one is dropped
    const float pan = std::clamp(at.x / kWorldRight, -1.0f, 1.0f);
    // Stays within 50 to 204, so neither side falls silent: pan 1 gives right 204, left 50; pan 0
    // gives 127 each.
    const auto right = static_cast<std::uint8_t>(std::lround(127.0f + 128.0f * pan * 0.6f));
    Mix_SetPanning(channel, static_cast<std::uint8_t>(254 - right), right);
}

} // namespace engine::sdl
