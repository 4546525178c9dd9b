#pragma once

#include "engine/backend.hpp"
#include "engine/log.hpp"
#include "engine/sdl/art.hpp"
#include "engine/sdl/fonts.hpp"
#include "engine/sdl/frame.hpp"
#include "engine/sdl/handles.hpp"
#include "engine/sdl/quiet_alsa.hpp"
#include "engine/sdl/script.hpp"
#include "engine/sdl/sound.hpp"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace engine::sdl {

struct Screenshot {
    std::int64_t at_ms = 0;
    std::filesystem::path file;
};

struct SdlOptions {
    // No window on a screen: SDL's offscreen video driver, the dummy sound driver and the
    // software renderer; frames are drawn only when a screenshot is due.
    bool headless = false;
    bool software = false; // the software renderer even with a window
    int width = 1280, height = 720;
    std::string title = "Mirvalo";
    std::string font; // empty: look for DejaVu Sans
    std::vector<Screenshot> screenshots;
    std::vector<ScriptStep> script;
    std::optional<std::int64_t> exit_after_ms;
    ArtLoader art; // the program's pictures and sounds
};

class DrawContext;

// The engine's window: draws the loaded scene, turns mouse, touch and keys into taps and key
// events, plays sound, and plays input scripts and takes screenshots on the engine's clock.
class SdlBackend final : public Backend {
public:
    // Throws SdlError when SDL, the window or the renderer cannot start.
    explicit SdlBackend(SdlOptions options, Log& log);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // The engine this back end serves: taps are resolved on its loaded scene, scripts and
    // screenshots follow its clock. Call once, right after the engine is made.
    void attach(Engine& engine) { engine_ = &engine; }

    void poll(std::vector<InputEvent>& out) override;
    void render(const Scene& scene) override;
    void wait_until(std::int64_t ms, const Clock& clock) override;
    Audio& audio() override { return *audio_; }

    // Draws the scene now and writes it as PNG; false (and a log line) when that fails.
    bool save_screenshot(const Scene& scene, const std::filesystem::path& file);
    // Draws the scene now and returns the pixels (RGBA32) without presenting them.
    Owned<SDL_Surface> capture(const Scene& scene);
    // What the renderer holds now (RGBA32), without drawing.
    Owned<SDL_Surface> read_pixels();
    // Draws only what changed since the last redraw (everything after a window event or a
    // screenshot) and shows it; false when nothing changed and nothing was drawn.
    bool redraw(const Scene& scene);
    // Draws the scene and shows it, whatever the headless and unchanged-frame rules say.
    void draw_now(const Scene& scene, bool present = true);
    // What decides whether a frame must be drawn again: the layout and the widgets' state.
    std::uint64_t frame_hash(const Scene& scene) { return state_hash(layout_of(scene)); }
    // The layout of the scene as the next frame draws it; for tests and scripted taps.
    Frame layout_of(const Scene& scene);

    // Taps the window at a point (window pixels), as a mouse click there would.
    void tap(float x, float y);
    // Whether a person could tap that widget now: shown, and for a screen widget drawn inside
    // the view at a size.
    bool on_screen(const Scene& scene, const GameObject& object);
    bool reachable(const Scene& scene, const GameObject& object) override {
        return on_screen(scene, object);
    }
    // The point of the window (window pixels) where the widget of that object is drawn now.
    std::optional<SDL_FPoint> widget_centre(const Scene& scene, const GameObject& object);
    // Fills the screen or goes back to a window. Headless only the choice is kept: there is
    // no screen to fill.
    void set_fullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }
    // The window follows the integer setting of that key in the engine's store (non-zero: fill
    // the screen): applied now, checked at every frame, and written when F11 toggles it.
    // Call after attach().
    void follow_fullscreen_setting(std::string key);

    SDL_Window* window() const { return window_.get(); }
    SDL_Renderer* renderer() const { return renderer_.get(); }
    const char* renderer_name() const { return renderer_name_.c_str(); }
    bool software() const { return software_; }
    int script_errors() const { return script_errors_; }
    std::uint64_t frames_drawn() const { return frames_drawn_; }
    MixerAudio& mixer() { return *audio_; }
    Fonts& fonts() { return *fonts_; }
    const Pictures& pictures() const { return *pictures_; }
    Pictures& pictures() { return *pictures_; }

private:
    void handle(const SDL_Event& e, std::vector<InputEvent>& out);
    void press(float x, float y);
    void drag(float x, float y);
    void release(float x, float y, std::vector<InputEvent>& out);
    void activate(GameObject& widget, float x, float y, std::vector<InputEvent>& out);
    void run_script(std::vector<InputEvent>& out);
    void focus(GameObject* field);
    void end_editing();
    void type(const std::string& utf8);
    void key_down(SDL_Keycode key, std::vector<InputEvent>& out);
    void draw(const Scene& scene);
    void draw(const Frame& frame, const std::optional<SDL_Rect>& area);
    void present(const std::optional<SDL_Rect>& area);
    // The area that differs from the last redraw; none when nothing does, the whole view
    // when the drawing order changed or the change is not known to stay inside a rectangle.
    std::optional<SDL_Rect> changed_area(const Frame& frame);
    SDL_FPoint to_output(float window_x, float window_y) const;
    SDL_FPoint to_window(float output_x, float output_y) const;
    Scene* scene() const;
    GameObject* scroll_of(GameObject* o) const;
    bool still_loaded() const; // the remembered objects belong to the scene now loaded
    std::uint64_t state_hash(const Frame& frame) const;

    // SDL's libraries, started first and shut down last.
    struct Library {
        bool sdl = false, ttf = false, img = false;
        Library() = default;
        Library(const Library&) = delete;
        Library& operator=(const Library&) = delete;
        ~Library();
    };

    Library library_;
    QuietAlsa quiet_alsa_; // before the sound starts, until it has stopped
    SdlOptions options_;
    Log& log_;
    Engine* engine_ = nullptr;
    Owned<SDL_Window> window_;
    Owned<SDL_Surface> target_; // headless: what the renderer draws into
    Owned<SDL_Renderer> renderer_;
    std::string renderer_name_;
    bool software_ = false;
    std::unique_ptr<Fonts> fonts_;
    std::unique_ptr<Pictures> pictures_;
    std::unique_ptr<MixerAudio> audio_;
    std::unique_ptr<DrawContext> draw_;
    std::deque<SDL_Event> waiting_; // events that ended a wait, handled at the next poll
    std::size_t next_step_ = 0;
    std::vector<Screenshot> screenshots_;
    int script_errors_ = 0;
    std::uint64_t frames_drawn_ = 0;
    bool must_redraw_ = true;
    bool fullscreen_ = false;
    std::string fullscreen_key_;
    void follow_fullscreen_key();
    // Fullscreen where no window manager gives it: the window, without its frame, covers the
    // screen; `windowed_` is where it lay before fullscreen.
    bool covering_ = false;
    SDL_Rect windowed_{};
    void cover_screen();
    void uncover_screen();
    // Per drawn item of the last redraw: what it was, where it lay and what it looked like.
    struct Mark {
        const GameObject* object = nullptr;
        bool text = false;
        SDL_Rect box{};
        std::uint64_t look = 0;
        bool same(const Mark& o) const {
            return object == o.object && text == o.text && look == o.look && box.x == o.box.x &&
                   box.y == o.box.y && box.w == o.box.w && box.h == o.box.h;
        }
    };
    std::vector<Mark> marks_;
    SDL_FRect marked_view_{};
    std::vector<Mark> marks_of(const Frame& frame) const;
    // Hardware renderers forget the back buffer at each present: redraws go into this
    // picture, which keeps the rest of the last frame, and it is copied to the window.
    Owned<SDL_Texture> canvas_;
    bool canvas_failed_ = false;
    bool use_canvas();

    // Widgets the player is busy with; valid only while the same scene stays loaded.
    std::uint64_t loads_seen_ = 0;
    GameObject* pressed_ = nullptr;
    GameObject* editing_ = nullptr;
    SDL_FPoint press_at_{};
    float scroll_start_ = 0;
    bool dragging_ = false;
};

} // namespace engine::sdl
