/*
 * Mounts a folder of the page's in-memory file system on IndexedDB, loading it at construction and
 * copying it out on keep(). Both run asynchronously and report by writing into state_, so the
 * object must outlive their callbacks.
 */
#include "engine/web/storage.hpp"

#include <emscripten.h>

namespace engine::web {

namespace {

// clang-format off
EM_JS(void, mount_kept_folder, (const char* dir, int* load), {
    const path = UTF8ToString(dir);
    FS.mkdirTree(path);
    FS.mount(IDBFS, {}, path);
    FS.syncfs(true, (err) => {
        if (err) console.warn("Mirvalo: the browser keeps no settings here:", err);
        HEAP32[load >> 2] = err ? 2 : 1;
    });
});

EM_JS(void, copy_out_kept_folders, (int* copying), {
    HEAP32[copying >> 2] = 1;
    FS.syncfs(false, (err) => {
        if (err) console.warn("Mirvalo: the settings could not be kept:", err);
        HEAP32[copying >> 2] = 0;
    });
});
// clang-format on

} // namespace

PersistentFolder::PersistentFolder(const std::filesystem::path& folder) {
    mount_kept_folder(folder.c_str(), &state_.load);
}

void PersistentFolder::keep(std::uint64_t writes) {
    if (state_.load != Loaded || writes == kept_writes_ || state_.copying) return;
    // Noted before the copy starts, so a write made during it still differs and is copied later.
    kept_writes_ = writes;
    copy_out_kept_folders(&state_.copying);
}

} // namespace engine::web
