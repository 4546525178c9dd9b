// The cache behind the frames of timed steps. Frames are grouped by size in steps of 64 bytes;
// a freed frame waits in its group's list for the next step of about that size. Each thread has
// its own cache, so the main thread never locks for it.
#include "engine/task.hpp"

#include <array>
#include <new>

namespace engine {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCache = false; // the sanitizer must see every frame freed
#else
constexpr bool kCache = true;
#endif

class FramePool {
public:
    FramePool() = default;
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;
    ~FramePool() {
        for (auto& list : lists_) {
            while (list.head) {
                Block* b = list.head;
                list.head = b->next;
                ::operator delete(b);
            }
        }
    }

    void* take(std::size_t size) {
        const std::size_t group = group_of(size);
        if (!kCache || group >= kGroups) return ::operator new(size);
        List& list = lists_[group];
        if (Block* b = list.head) {
            list.head = b->next;
            --list.count;
            return b;
        }
        return ::operator new((group + 1) * kGrain);
    }

    void give(void* frame, std::size_t size) noexcept {
        const std::size_t group = group_of(size);
        if (!kCache || group >= kGroups || lists_[group].count >= kKeep) {
            ::operator delete(frame);
            return;
        }
        List& list = lists_[group];
        list.head = new (frame) Block{list.head};
        ++list.count;
    }

private:
    static constexpr std::size_t kGrain = 64;
    static constexpr std::size_t kGroups = 32; // frames up to 2 KiB
    static constexpr std::size_t kKeep = 256;  // per group: a deal's worth of moves and more
    struct Block {
        Block* next;
    };
    struct List {
        Block* head = nullptr;
        std::size_t count = 0;
    };
    static std::size_t group_of(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGrain; }

    std::array<List, kGroups> lists_{};
};

FramePool& pool() {
    thread_local FramePool p;
    return p;
}

} // namespace

void* Task::promise_type::operator new(std::size_t size) {
    return pool().take(size);
}

void Task::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    pool().give(frame, size);
}

} // namespace engine
