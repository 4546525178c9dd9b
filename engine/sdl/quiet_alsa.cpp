#include "engine/sdl/quiet_alsa.hpp"

#include <SDL.h>

namespace engine::sdl {

namespace {

// ALSA's snd_lib_error_handler_t; the library is loaded by name, as SDL loads it, so that no
// header or link of it is needed.
using ErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                              const char* format, ...);
using SetErrorHandler = int (*)(ErrorHandler);

void say_nothing(const char*, int, const char*, int, const char*, ...) {}

SetErrorHandler setter(void* library) {
    return library ? reinterpret_cast<SetErrorHandler>(
                         SDL_LoadFunction(library, "snd_lib_error_set_handler"))
                   : nullptr;
}

} // namespace

QuietAlsa::QuietAlsa() : library_(SDL_LoadObject("libasound.so.2")) {
    if (const SetErrorHandler set = setter(library_))
        set(say_nothing);
    else
        SDL_ClearError(); // no ALSA here: nothing to keep quiet
}

QuietAlsa::~QuietAlsa() {
    if (!library_) return;
    // The library's own handler again, for whoever keeps it loaded.
    if (const SetErrorHandler set = setter(library_)) set(nullptr);
    SDL_UnloadObject(library_);
}

} // namespace engine::sdl
