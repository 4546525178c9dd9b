#pragma once

namespace engine::sdl {

// Keeps the ALSA library from printing its own lines to the terminal while it lives: on a
// machine without audio hardware it prints eight of them when SDL asks for a device. What failed
// still reaches SDL's error text, which the sound's one warning carries. Without the library
// it does nothing.
class QuietAlsa {
public:
    QuietAlsa();
    ~QuietAlsa();
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    void* library_ = nullptr;
};

} // namespace engine::sdl
