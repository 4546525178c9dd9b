#pragma once

#include "engine/backend.hpp"
#include "engine/log.hpp"
#include "engine/sdl/handles.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine::sdl {

// Short clips made from numbers: a card's swish and a double knock on wood. 16-bit mono PCM.
std::vector<std::int16_t> synthesize_card(int rate);
std::vector<std::int16_t> synthesize_knock(int rate);

// Sound through SDL2_mixer. Without a sound device it stays silent and only counts.
class MixerAudio final : public Audio {
public:
    explicit MixerAudio(Log& log);
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    // Plays the named clip, panned by where it sounds (x of the world).
    void play(const std::string& clip, const Vec3& at) override;
    bool has_device() const { return open_; }
    std::uint64_t played() const { return played_; }

private:
    void add(const std::string& name, const std::vector<std::int16_t>& pcm, int rate);

    Log& log_;
    bool open_ = false;
    std::map<std::string, Owned<Mix_Chunk>, std::less<>> chunks_;
    std::set<std::string, std::less<>> unknown_;
    std::uint64_t played_ = 0;
};

} // namespace engine::sdl
