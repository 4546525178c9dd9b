#pragma once

#include "engine/backend.hpp"
#include "engine/log.hpp"
#include "engine/sdl/handles.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace engine::sdl {

// Sound through SDL2_mixer. Without a sound device it stays silent and only counts.
class MixerAudio final : public Audio {
public:
    explicit MixerAudio(Log& log);
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    void add(const std::string& name, std::span<const std::int16_t> pcm, int rate) override;
    // Plays the named clip, panned by where it sounds (x of the world).
    void play(const std::string& clip, const Vec3& at) override;
    bool has_device() const { return open_; }
    std::uint64_t played() const { return played_; }

private:
    Log& log_;
    bool open_ = false;
    std::map<std::string, Owned<Mix_Chunk>, std::less<>> chunks_;
    std::set<std::string, std::less<>> unknown_;
    std::uint64_t played_ = 0;
};

} // namespace engine::sdl
