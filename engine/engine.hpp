#pragma once

#include "engine/backend.hpp"
#include "engine/clock.hpp"
#include "engine/log.hpp"
#include "engine/platform.hpp"
#include "engine/scene.hpp"
#include "engine/settings_store.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace engine {

struct EngineOptions {
    bool virtual_clock = true;
    // Headless speed: frames and fixed steps run only while something needs them (a condition,
    // a callback whose gate is open); waits and animation ends are still met at their exact time.
    bool skip_idle_frames = false;
    // Settings: in memory, or `settings.db` in this folder.
    bool memory_store = true;
    std::optional<std::filesystem::path> home;
    PlatformOptions platform;
    LogLevel log_level = LogLevel::Info;
    bool log_stderr = true;
    LogLevel log_stderr_level = LogLevel::Info; // of the lines logged, what the terminal shows
    std::string log_file;
    LogLevel log_file_level = LogLevel::Info; // and what the file keeps
    int fixed_step_ms = 20;
};

// One engine instance: clock, log, store, platform, the loaded scene and the loop. Several can
// live in one process, each on its own thread.
class Engine {
public:
    using SceneBuilder = std::function<void(Scene&)>;

    explicit Engine(EngineOptions options = {}, std::unique_ptr<Backend> backend = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Log& log() { return log_; }
    SettingsStore& store() { return *store_; }
    Platform& platform() { return platform_; }
    Backend& backend() { return *backend_; }
    Audio& audio() { return backend_->audio(); }
    const Clock& clock() const { return *clock_; }
    // Null on a real clock.
    VirtualClock* virtual_clock() { return virtual_; }
    // A virtual clock is read directly (asked for all the time, it is not called through Clock).
    std::int64_t now() const { return virtual_ ? virtual_->now_ms() : clock_->now_ms(); }

    int target_frame_rate() const { return fps_; }
    void set_target_frame_rate(int fps);
    int fixed_step_ms() const { return options_.fixed_step_ms; }

    void register_scene(int index, std::string name, SceneBuilder builder);
    // Takes effect at the end of the current step (a handler never sees its scene vanish);
    // at once when nothing is loaded yet.
    void load_scene(int index);
    void load_scene_now(int index);
    Scene* scene() { return scene_.get(); }
    int scene_index() const { return scene_ ? scene_->index() : -1; }
    std::uint64_t scene_loads() const { return scene_loads_; }

    // Headless driving on the virtual clock.
    // Processes the next event; false when nothing is pending at all.
    bool step();
    void run_for(std::int64_t ms);
    // Runs until `done` holds or `max_ms` of engine time have gone by; returns whether it held.
    bool run_until(const std::function<bool()>& done, std::int64_t max_ms);
    // Nothing is due: no wait, no condition, no animation, no wanted frame.
    bool idle() const;
    std::optional<std::int64_t> next_event() const;
    // The same, but none when it comes after `limit` (nothing is asked about later times).
    std::optional<std::int64_t> next_event_by(std::int64_t limit) const;

    // The real loop: runs until quit() and returns the exit status.
    int run();
    // One turn of a loop that must not block (a browser calls it once per frame): runs what is
    // due by now on the real clock; false once quit() was called.
    bool run_due();
    int exit_status() const { return exit_status_; }
    void quit(int status = 0) {
        quit_ = true;
        exit_status_ = status;
    }
    bool quitting() const { return quit_; }

    // Taps the button on the object of that name, as a player would. False when it did not take
    // it: not clickable, or not shown (switched off, under a panel scaled to nothing, out of view).
    bool click(std::string_view object_name);
    // The back key, as Escape or Android's back button.
    void press_back() { back_pressed_ = true; }
    bool back_pressed() const { return back_pressed_; }
    void set_input_handler(std::function<void(const InputEvent&)> handler) {
        input_handler_ = std::move(handler);
    }

    std::uint64_t frames() const { return frames_; }

private:
    // True when it sampled the scene's animations at `t` with no clip ending and loaded no
    // other scene after.
    bool process_at(std::int64_t t);
    // next_event_by(limit) into `at`; false when there is none.
    bool next_event_at(std::int64_t limit, std::int64_t& at) const;
    void apply_pending_load();
    std::int64_t frame_time(std::int64_t k) const { return k * 1000 / fps_; }
    std::int64_t first_frame_after(std::int64_t t) const;

    EngineOptions options_;
    Log log_;
    std::unique_ptr<Clock> clock_;
    VirtualClock* virtual_ = nullptr;
    Platform platform_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<Backend> backend_;
    std::map<int, std::pair<std::string, SceneBuilder>> builders_;
    std::unique_ptr<Scene> scene_;
    std::optional<int> pending_load_;
    std::uint64_t scene_loads_ = 0;
    int fps_ = 60;
    std::int64_t next_frame_ = 0;
    std::int64_t next_fixed_ = 0;
    std::uint64_t frames_ = 0;
    bool quit_ = false;
    int exit_status_ = 0;
    bool back_pressed_ = false;
    std::vector<InputEvent> input_;
    std::function<void(const InputEvent&)> input_handler_;
};

} // namespace engine
