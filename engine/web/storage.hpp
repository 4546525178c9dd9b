#pragma once

#include <cstdint>
#include <filesystem>

namespace engine::web {

// A folder of the page's file system kept in the browser's IndexedDB, so that what is written
// there (the settings, a saved game) is found again after a reload or a closed tab. The page's
// files live in memory: they are loaded once at the start and copied out after writes.
class PersistentFolder {
public:
    // Makes and mounts the folder and starts loading what the browser keeps of it.
    explicit PersistentFolder(const std::filesystem::path& folder);
    PersistentFolder(const PersistentFolder&) = delete;
    PersistentFolder& operator=(const PersistentFolder&) = delete;

    // The folder's files are loaded (or the browser keeps none: it is used without).
    bool ready() const { return state_.load != Loading; }
    bool kept() const { return state_.load == Loaded; }

    // Copies the folder out to the browser when `writes` moved on since the last copy; one copy
    // at a time, so a write during a copy is copied at a later call.
    void keep(std::uint64_t writes);

private:
    enum : int { Loading = 0, Loaded = 1, Unkept = 2 };
    // Written by the page's callbacks, which get their address: plain ints, never moved.
    struct State {
        int load = Loading;
        int copying = 0;
    };
    State state_;
    std::uint64_t kept_writes_ = 0;
};

} // namespace engine::web
