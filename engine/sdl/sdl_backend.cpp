/*
 * Connects the engine to an SDL window: input comes in through poll, pictures go out through
 * render. poll runs the script's due steps, then the events kept in waiting_, then SDL's queue;
 * handle turns pointer events into press, drag and release, which work on a fresh layout of the
 * scene in renderer output pixels. pressed_ and editing_ point into the loaded scene, so they may
 * be followed only while still_loaded holds. With a visible window, render compares marks of what
 * can be seen with those of the last redraw and draws only the area that differs; a due screenshot
 * draws everything.
 */
#include "engine/sdl/sdl_backend.hpp"

#include "engine/engine.hpp"
#include "engine/sdl/draw.hpp"
#include "engine/sdl/x11_window.hpp"
#include "engine/widgets.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

namespace engine::sdl {

namespace {

constexpr float kDragSlop = 10; // pixels a press may move and still be a tap
// Output pixels the content moves for one wheel notch; handle divides it by the overflow to get a
// step of the scroll position.
constexpr float kWheelStep = 80;

// Folds one value into a running hash. The order of the values counts. As the multiplier is odd,
// two different `h` stay different after the same `v`, so an early difference is not lost through
// equal values after it.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    return (h ^ v) * 0x100000001b3ull;
}
// The exact bits are hashed, so the smallest change of a float gives a new hash; marks_of rounds
// positions first, where such a change should not count.
std::uint64_t mix(std::uint64_t h, float f) {
    return mix(h, static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(f)));
}
std::uint64_t mix(std::uint64_t h, const Color& c) {
    return mix(mix(mix(mix(h, c.r), c.g), c.b), c.a);
}
// std::hash promises equal results for equal strings only within one run of the program: enough to
// compare two frames, not to store the number.
std::uint64_t mix(std::uint64_t h, const std::string& s) {
    return mix(h, static_cast<std::uint64_t>(std::hash<std::string>{}(s)));
}

InputEvent event(InputEvent::Kind kind, float x = 0, float y = 0, std::string target = {}) {
    InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.target = std::move(target);
    return e;
}

// The OpenGL driver behind the renderer (GL_RENDERER); empty when it does not draw with OpenGL.
std::string gl_driver(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name ||
        std::string_view(info.name).find("opengl") == std::string_view::npos)
        return {};
    using GetString = const unsigned char* (*)(unsigned int);
    // Fetched through SDL at run time, so no OpenGL header is needed. glGetString answers for the
    // current context, so the renderer must already exist.
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

// Mesa's llvmpipe and its kin rasterise on the CPU: every frame through them costs a whole
// window of shading, where SDL's own software renderer draws and shows only what changed.
bool drawn_on_cpu(std::string_view gl_driver) {
    // A part of the string is enough, since drivers put details of their own around the name, such
    // as the LLVM version after "llvmpipe".
    for (std::string_view name : {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader"})
        if (gl_driver.find(name) != std::string_view::npos) return true;
    return false;
}

// Removes the last code point, not the last byte. Bytes of the form 10xxxxxx continue a character,
// so the loop goes on past them to the first byte: "Mü" ends in C3 BC, BC is dropped, then C3,
// which stops it and leaves "M". An empty string stays empty.
void pop_utf8(std::string& s) {
    while (!s.empty()) {
        const auto c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

// SDL's key code as the engine names it: a key of a character is its character, the named keys
// of engine::key are theirs, and any other is key::none.
int engine_key(SDL_Keycode key) {
    // SDL sets this bit in the codes of keys that have no character. SDLK_a lacks it and passes as
    // 97; F1 has it and ends up as key::none.
    if ((key & SDLK_SCANCODE_MASK) == 0) return static_cast<int>(key);
    switch (key) {
    case SDLK_RIGHT:
        return key::right;
    case SDLK_LEFT:
        return key::left;
    case SDLK_DOWN:
        return key::down;
    case SDLK_UP:
        return key::up;
    case SDLK_KP_ENTER:
        return key::pad_enter;
    default:
        return key::none;
    }
}

} // namespace

// Quits just what was started, in reverse order. The constructor sets the flags one by one, so
// when it throws half-way, this member's destructor still runs and skips the libraries that never
// came up.
SdlBackend::Library::~Library() {
    if (img) IMG_Quit();
    if (ttf) TTF_Quit();
    if (sdl) SDL_Quit();
}

// The first hints must be set before SDL_Init, which picks the video driver; the renderer's hints
// must be there before a renderer is made. Every failure that leaves no usable window throws
// SdlError, and the members made until then clean up after themselves.
SdlBackend::SdlBackend(SdlOptions options, Log& log) : options_(std::move(options)), log_(log) {
    if (options_.headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    }
    // Offscreen with the accelerated flag silently picks OpenGL; golden images need software.
    if (options_.headless || options_.software) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0"); // a finger is a tap once, not also a click
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Android's back button then arrives as the key SDLK_AC_BACK, which key_down turns into a Back
    // event.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) throw SdlError("cannot start SDL");
    library_.sdl = true;
    if (TTF_Init() != 0) throw SdlError("cannot start SDL_ttf");
    library_.ttf = true;
    // Missing PNG support does not stop the start: the flag only records whether IMG_Quit is due.
    library_.img = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;

    // With high DPI the renderer's output may have more pixels than the window has units, so mouse
    // positions go through to_output and positions handed back to SDL through to_window.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.headless) flags |= SDL_WINDOW_HIDDEN;
    window_.reset(SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, options_.width, options_.height, flags));
    if (!window_) throw SdlError("cannot open the window");
    // The same smallest size that --width and --height accept, here for a player who drags the
    // window's edge.
    SDL_SetWindowMinimumSize(window_.get(), 320, 180);
    if (options_.headless) {
        // Headless frames go into a plain surface: the offscreen window's own framebuffer would
        // be shown through OpenGL (llvmpipe), many times slower than drawing in memory.
        target_.reset(SDL_CreateRGBSurfaceWithFormat(0, options_.width, options_.height, 32,
                                                     SDL_PIXELFORMAT_ARGB8888));
        if (!target_) throw SdlError("cannot make the offscreen picture");
        // The renderer draws straight into target_'s memory, so the surface must outlive it; the
        // destructor releases the two in that order.
        renderer_.reset(SDL_CreateSoftwareRenderer(target_.get()));
    } else if (!options_.software) {
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
        if (!renderer_) {
            log_.info("no hardware renderer ({}), drawing in software", SDL_GetError());
        } else if (const std::string gl = gl_driver(renderer_.get()); drawn_on_cpu(gl)) {
            log_.info("OpenGL draws on the CPU here ({}): SDL's software renderer is used", gl);
            // A window can have one renderer at a time: with this one still alive, making the
            // software renderer below would fail.
            renderer_.reset();
            // Nor is the window's own picture to be shown through OpenGL.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
    }
    // Reached with --software, after a hardware renderer failed and after one was dropped for
    // drawing on the CPU. A headless run has no second choice.
    if (!renderer_ && !options_.headless) {
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    }
    if (!renderer_) throw SdlError("cannot make a renderer");
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
        renderer_name_ = info.name ? info.name : "?";
        // Decides how redraw works: a software renderer draws into a surface that keeps its
        // pixels, while a hardware one needs canvas_ for that.
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || renderer_name_ == "software";
    }
    log_.info("window {}x{}, renderer {}{}", options_.width, options_.height, renderer_name_,
              options_.headless ? " (headless)" : "");
    SDL_StopTextInput(); // typing starts only in an input field

    fonts_ = std::make_unique<Fonts>(log_, options_.font);
    pictures_ = std::make_unique<Pictures>(renderer_.get(), log_);
    audio_ = std::make_unique<MixerAudio>(log_);
    if (options_.art) options_.art(*pictures_, *fonts_, *audio_);
    draw_ = std::make_unique<DrawContext>(renderer_.get(), *pictures_, *fonts_, software_);
    screenshots_ = options_.screenshots;
    // render looks only at the front of the list, so it must be sorted by time. A stable sort
    // keeps the command line's order among equal times.
    std::stable_sort(screenshots_.begin(), screenshots_.end(),
                     [](const Screenshot& a, const Screenshot& b) { return a.at_ms < b.at_ms; });
}

SdlBackend::~SdlBackend() {
    // Textures and fonts before the renderer and the libraries they came from.
    canvas_.reset();
    // Destroying an SDL renderer frees its textures too, so canvas_ and the pictures must let go
    // of theirs before it, or they would be freed twice.
    draw_.reset();
    pictures_.reset();
    fonts_.reset();
    audio_.reset();
    renderer_.reset();
    target_.reset();
    window_.reset();
}

Scene* SdlBackend::scene() const {
    return engine_ ? engine_->scene() : nullptr;
}

// False from the moment another scene is loaded until the next poll has dropped pressed_ and
// editing_. Those may point to objects of the old scene in that time, so this is asked before they
// are followed.
bool SdlBackend::still_loaded() const {
    return engine_ && engine_->scene_loads() == loads_seen_;
}

// From window units to the renderer's pixels. A window 1280 wide with an output of 2560 turns x
// 100 into 200. A window without a size leaves the point as it is instead of dividing by zero.
SDL_FPoint SdlBackend::to_output(float x, float y) const {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    SDL_GetRendererOutputSize(renderer_.get(), &ow, &oh);
    if (ww <= 0 || wh <= 0) return {x, y};
    return {x * static_cast<float>(ow) / static_cast<float>(ww),
            y * static_cast<float>(oh) / static_cast<float>(wh)};
}

// The reverse of to_output, with the same guard: in that window, output x 200 becomes 100 again.
SDL_FPoint SdlBackend::to_window(float x, float y) const {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    SDL_GetRendererOutputSize(renderer_.get(), &ow, &oh);
    if (ow <= 0 || oh <= 0) return {x, y};
    return {x * static_cast<float>(ww) / static_cast<float>(ow),
            y * static_cast<float>(wh) / static_cast<float>(oh)};
}

// Laid out afresh for each caller, so a hit test sees the scene as it is now, not as it was last
// drawn. The price is a full layout for each press, drag or wheel turn.
Frame SdlBackend::layout_of(const Scene& scene) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    return layout(scene, View::fit(w, h), *pictures_, *fonts_);
}

// run_script asks this to refuse taps a player could not make. An object without a RectTransform
// passes as soon as it is shown, wherever it lies. A widget must show at least one pixel each way:
// a row scrolled out to its last 0.4 pixel does not count.
bool SdlBackend::on_screen(const Scene& scene, const GameObject& object) {
    if (!object.shown()) return false;
    if (!object.get<RectTransform>()) return true;
    // A screen widget must lie, at least partly, inside the view and its scroll view's window.
    const Frame frame = layout_of(scene);
    const UiItem* item = frame.find(&object);
    if (!item) return false;
    SDL_FRect seen{};
    SDL_FRect area = frame.view.viewport;
    if (item->clip && !SDL_IntersectFRect(&area, &*item->clip, &area)) return false;
    return SDL_IntersectFRect(&item->rect, &area, &seen) && seen.w >= 1 && seen.h >= 1;
}

// Looks among the screen widgets first, then in the world. The result is in window units, as tap
// takes them, and is empty when the layout does not hold the object.
std::optional<SDL_FPoint> SdlBackend::widget_centre(const Scene& scene, const GameObject& object) {
    const Frame frame = layout_of(scene);
    if (const UiItem* item = frame.find(&object))
        return to_window(item->rect.x + item->rect.w / 2, item->rect.y + item->rect.h / 2);
    for (const auto& w : frame.world)
        if (w.object == &object) return to_window(w.quad.centre.x, w.quad.centre.y);
    return std::nullopt;
}

// Queues a press and a release for poll, which sends them down the same path as a real click.
// `which` stays 0, so handle does not take them for a touch. Coordinates are rounded to whole
// units: 640.6 becomes 641.
void SdlBackend::tap(float x, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(window_.get());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(std::lround(x));
    e.button.y = static_cast<Sint32>(std::lround(y));
    waiting_.push_back(e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    waiting_.push_back(e);
}

// The order matters. Pointers into an old scene are dropped before anything can use them, the
// script runs before the taps it queues are taken from waiting_, and an event caught by wait_until
// comes before the newer ones in SDL's queue.
void SdlBackend::poll(std::vector<InputEvent>& out) {
    if (engine_ && engine_->scene_loads() != loads_seen_) {
        // A new scene: nothing the player held belongs to it.
        loads_seen_ = engine_->scene_loads();
        pressed_ = nullptr;
        if (editing_) SDL_StopTextInput();
        editing_ = nullptr;
        dragging_ = false;
    }
    follow_fullscreen_key();
    run_script(out);
    while (!waiting_.empty()) {
        const SDL_Event e = waiting_.front();
        waiting_.pop_front();
        handle(e, out);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle(e, out);
    // Tested last, so input of this poll goes out before the Quit.
    if (engine_ && options_.exit_after_ms && engine_->now() >= *options_.exit_after_ms)
        out.push_back(event(InputEvent::Kind::Quit));
}

void SdlBackend::handle(const SDL_Event& e, std::vector<InputEvent>& out) {
    int ow = 0, oh = 0;
    switch (e.type) {
    case SDL_QUIT:
        out.push_back(event(InputEvent::Kind::Quit));
        break;
    case SDL_WINDOWEVENT:
        // Resizing or uncovering may have spoilt what the screen shows, so the next redraw covers
        // the whole window.
        must_redraw_ = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
        // Mouse events that SDL makes from touches are left out here; the finger cases below deal
        // with touches.
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
            const SDL_FPoint p =
                to_output(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            press(p.x, p.y);
        }
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK)) {
            const SDL_FPoint p =
                to_output(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            drag(p.x, p.y);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
            const SDL_FPoint p =
                to_output(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            release(p.x, p.y, out);
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        SDL_GetRendererOutputSize(renderer_.get(), &ow, &oh);
        // SDL gives finger positions as fractions of the window, so they are scaled to output
        // pixels directly: 0.25 of 1280 is 320.
        const float x = e.tfinger.x * static_cast<float>(ow),
                    y = e.tfinger.y * static_cast<float>(oh);
        if (e.type == SDL_FINGERDOWN)
            press(x, y);
        else if (e.type == SDL_FINGERMOTION)
            drag(x, y);
        else
            release(x, y, out);
        break;
    }
    case SDL_MOUSEWHEEL: {
        Scene* s = scene();
        if (!s) break;
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        const SDL_FPoint p = to_output(static_cast<float>(mx), static_cast<float>(my));
        const Frame frame = layout_of(*s);
        if (GameObject* view = scroll_of(hit_test(frame, p.x, p.y))) {
            auto it = frame.scroll_overflow.find(view);
            // The overflow is how many pixels the content is longer than its view. Nothing to
            // scroll means nothing to divide by. With 400 pixels of it, one notch moves the
            // position by 80 / 400 = 0.2.
            if (it != frame.scroll_overflow.end() && it->second > 0) {
                auto* sv = view->get<ScrollView>();
                sv->position = std::clamp(sv->position + e.wheel.preciseY * kWheelStep / it->second,
                                          0.0f, 1.0f);
            }
        }
        break;
    }
    case SDL_KEYDOWN:
        key_down(e.key.keysym.sym, out);
        break;
    case SDL_TEXTINPUT:
        type(e.text.text);
        break;
    default:
        break;
    }
}

// Begins with the object itself, so a press on a view's empty part finds the view too, and gives
// the innermost one when views are nested. Null gives null.
GameObject* SdlBackend::scroll_of(GameObject* o) const {
    for (GameObject* g = o; g; g = g->parent())
        if (g->get<ScrollView>()) return g;
    return nullptr;
}

void SdlBackend::press(float x, float y) {
    Scene* s = scene();
    if (!s) return;
    const Frame frame = layout_of(*s);
    GameObject* hit = hit_test(frame, x, y);
    // A press anywhere else ends the typing, also one that hits nothing; a press on the edited
    // field lets it go on.
    if (editing_ && hit != editing_) end_editing();
    pressed_ = hit;
    press_at_ = {x, y};
    dragging_ = false;
    // drag scrolls from this value by the whole distance since the press, so rounding or clamping
    // on the way does not add up.
    if (GameObject* view = scroll_of(hit)) scroll_start_ = view->get<ScrollView>()->position;
    // Brings the knob under the pointer at once. pressed_ must be set by now, since drag works on
    // it.
    if (hit && hit->get<Slider>()) drag(x, y);
}

void SdlBackend::drag(float x, float y) {
    if (!pressed_ || !still_loaded()) return;
    Scene* s = scene();
    const Frame frame = layout_of(*s);
    // A slider takes the drag for itself, even inside a scroll view, and dragging_ stays false for
    // it.
    if (auto* slider = pressed_->get<Slider>()) {
        if (const UiItem* item = frame.find(pressed_)) {
            // The knob's centre can travel the width less one knob. For a slider 400 wide and 60
            // high at scale 1 the knob is 36 and the span 364, so a pointer 200 from the left
            // gives (200 - 18) / 364 = 0.5. The span is at least 1 so that a very narrow slider
            // does not divide by zero.
            const float knob = std::min(item->rect.h, 36 * item->scale);
            const float span = std::max(1.0f, item->rect.w - knob);
            const float f = std::clamp((x - item->rect.x - knob / 2) / span, 0.0f, 1.0f);
            slider->set(slider->min + f * (slider->max - slider->min));
        }
        return;
    }
    GameObject* view = scroll_of(pressed_);
    if (!view) return;
    // Once the slop is passed, dragging_ stays set until the next press: coming back to the
    // starting point does not make it a tap again.
    if (!dragging_ && std::hypot(x - press_at_.x, y - press_at_.y) < kDragSlop) return;
    dragging_ = true; // a drag scrolls and is no tap
    auto it = frame.scroll_overflow.find(view);
    // Comes after dragging_ is set, so a long pull in a view with nothing to scroll is still no
    // tap.
    if (it == frame.scroll_overflow.end() || it->second <= 0) return;
    // Pulling down raises the position: from 0.5 with 400 pixels of overflow, a pull of 100 pixels
    // gives 0.75.
    view->get<ScrollView>()->position =
        std::clamp(scroll_start_ + (y - press_at_.y) / it->second, 0.0f, 1.0f);
}

void SdlBackend::release(float x, float y, std::vector<InputEvent>& out) {
    GameObject* pressed = pressed_;
    // Cleared before any way out, so that later motion cannot drag a widget already let go.
    pressed_ = nullptr;
    // still_loaded is tested before the pointer is followed. Sliders need a test of their own:
    // press and drag have set their value and left dragging_ false.
    if (!pressed || dragging_ || !still_loaded() || pressed->get<Slider>()) return;
    // A tap counts where it was let go, on the widget it started on.
    if (hit_test(layout_of(*scene()), x, y) == pressed) activate(*pressed, x, y, out);
}

// Does what a tap on the widget means and reports it as a Tap event at a window position. A
// button's event normally names the button as its target; a toggle or field has been dealt with
// here, so its event has no target.
void SdlBackend::activate(GameObject& widget, float x, float y, std::vector<InputEvent>& out) {
    const SDL_FPoint w = to_window(x, y);
    InputEvent tap = event(InputEvent::Kind::Tap, w.x, w.y);
    if (auto* b = widget.get<Button>()) {
        // By name through the engine, unless another object of the same name comes first.
        if (scene()->find(widget.name()) == &widget)
            tap.target = widget.name();
        else
            b->click();
    } else if (auto* t = widget.get<Toggle>()) {
        t->set(!t->is_on);
    } else if (widget.get<InputField>()) {
        focus(&widget);
    }
    out.push_back(std::move(tap));
}

void SdlBackend::focus(GameObject* field) {
    if (editing_ == field) return;
    // The field edited before gets its on_end first. end_editing also stops SDL's text input, so
    // it has to come before the start below.
    end_editing();
    editing_ = field;
    SDL_StartTextInput();
    const Frame frame = layout_of(*scene());
    if (const UiItem* item = frame.find(field)) {
        const SDL_FPoint p = to_window(item->rect.x, item->rect.y);
        const SDL_FPoint q = to_window(item->rect.x + item->rect.w, item->rect.y + item->rect.h);
        SDL_Rect r{static_cast<int>(p.x), static_cast<int>(p.y), static_cast<int>(q.x - p.x),
                   static_cast<int>(q.y - p.y)};
        // Tells SDL where the typing happens, in window units, so that an input method or
        // on-screen keyboard can place itself by it.
        SDL_SetTextInputRect(&r);
    }
}

void SdlBackend::end_editing() {
    GameObject* field = editing_;
    if (!field) return;
    // Cleared before on_end is called, so a callback that leads back here finds nothing left to
    // end.
    editing_ = nullptr;
    SDL_StopTextInput();
    // After a scene load `field` may be gone: text input is stopped, but the object is not touched
    // and its on_end is not called.
    if (!still_loaded()) return;
    if (auto* f = field->get<InputField>(); f && f->on_end) f->on_end(f->text);
}

// The text goes on the end of what the field holds. Without a focused field, or after a scene
// load, it is dropped.
void SdlBackend::type(const std::string& utf8) {
    if (!editing_ || !still_loaded()) return;
    if (auto* f = editing_->get<InputField>()) f->set(f->text + utf8);
}

void SdlBackend::set_fullscreen(bool on) {
    if (on == fullscreen_) return;
    // Records what was asked for, even if SDL refuses below. follow_fullscreen_key asks at each
    // poll, and the test above then returns at once instead of trying and warning every frame.
    fullscreen_ = on;
    must_redraw_ = true;
    if (options_.headless) return;
    // A window that covers the screen by itself is not fullscreen to SDL, so it has its own way
    // back.
    if (!on && covering_) {
        uncover_screen();
        return;
    }
    if (on) {
        // Where the window lies now, while SDL still knows it.
        SDL_GetWindowPosition(window_.get(), &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_.get(), &windowed_.w, &windowed_.h);
    }
    if (SDL_SetWindowFullscreen(window_.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        log_.warning("cannot {} fullscreen: {}", on ? "go" : "leave", SDL_GetError());
        return;
    }
    if (!on) return;
    // SDL takes the screen's size for the window's at once; only the window manager makes it
    // true. Where none did, the picture would be drawn for the screen and cut to the window.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_.get(), &w, &h);
    const std::optional<SDL_Point> real = x11_window_size(window_.get());
    // Without a size from X11 SDL's word is taken. If SDL says 1920x1080 and X11 says 1280x720,
    // nobody enlarged the window and it goes on to cover_screen.
    if (!real || (real->x == w && real->y == h)) return;
    log_.info("no window manager made the window fill the screen ({}x{} of {}x{}): it covers "
              "the screen by itself",
              real->x, real->y, w, h);
    // SDL's own fullscreen state has to go first: cover_screen moves and sizes an ordinary window.
    SDL_SetWindowFullscreen(window_.get(), 0);
    cover_screen();
}

void SdlBackend::cover_screen() {
    SDL_Rect bounds{};
    // SDL gives a negative index when it cannot tell the window's display; the first display is
    // taken then.
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_.get())), &bounds) != 0) {
        log_.warning("cannot go fullscreen: {}", SDL_GetError());
        return;
    }
    // Set only once the bounds are known, so uncover_screen runs only for a window that was really
    // changed here.
    covering_ = true;
    // Without a window manager the server moves and sizes the window as asked, frame or not.
    SDL_SetWindowBordered(window_.get(), SDL_FALSE);
    SDL_SetWindowPosition(window_.get(), bounds.x, bounds.y);
    SDL_SetWindowSize(window_.get(), bounds.w, bounds.h);
    SDL_RaiseWindow(window_.get());
}

// Undoes cover_screen with the place and size that set_fullscreen saved in windowed_ before it
// switched.
void SdlBackend::uncover_screen() {
    covering_ = false;
    SDL_SetWindowBordered(window_.get(), SDL_TRUE);
    SDL_SetWindowSize(window_.get(), windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_.get(), windowed_.x, windowed_.y);
}

// Applies the setting at once, so the window need not wait for the first poll. Without an engine
// only the key is kept.
void SdlBackend::follow_fullscreen_setting(std::string key) {
    fullscreen_key_ = std::move(key);
    follow_fullscreen_key();
}

void SdlBackend::follow_fullscreen_key() {
    // Another page may change the setting at any time: the window follows at the next frame.
    if (engine_ && !fullscreen_key_.empty())
        set_fullscreen(engine_->store().get_int(fullscreen_key_, 0) != 0);
}

void SdlBackend::key_down(SDL_Keycode key, std::vector<InputEvent>& out) {
    if (key == SDLK_F11) {
        set_fullscreen(!fullscreen_);
        // Written back, or follow_fullscreen_key would read the old value at the next poll and
        // undo the switch.
        if (engine_ && !fullscreen_key_.empty())
            engine_->store().set_int(fullscreen_key_, fullscreen_ ? 1 : 0);
        return;
    }
    if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) {
        // The edited field's on_end runs before the engine is sent the Back event.
        end_editing();
        out.push_back(event(InputEvent::Kind::Back));
        return;
    }
    // Backspace and Enter are used up by the field. Other keys go on as Key events, and the
    // characters they type come separately as SDL_TEXTINPUT.
    if (editing_ && still_loaded()) {
        if (auto* f = editing_->get<InputField>()) {
            if (key == SDLK_BACKSPACE) {
                std::string t = f->text;
                pop_utf8(t);
                f->set(std::move(t));
                return;
            }
            if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                end_editing();
                return;
            }
        }
    }
    InputEvent e = event(InputEvent::Kind::Key);
    e.key = engine_key(key);
    out.push_back(e);
}

// Carries out every step that is due, in order, up to and including a screenshot. A step that
// cannot be done is logged with its line and counted in script_errors_, which turns a successful
// exit status into 3; the script itself goes on.
void SdlBackend::run_script(std::vector<InputEvent>& out) {
    if (!engine_) return;
    const std::int64_t now = engine_->now();
    // A screenshot is taken when this frame is drawn: the commands after it wait for the next
    // frame, so that the picture shows what the commands before it did and nothing later.
    bool shot = false;
    while (!shot && next_step_ < options_.script.size() &&
           options_.script[next_step_].at_ms <= now) {
        // next_step_ moves on before the step is tried, so a failing one is not repeated in the
        // next frame.
        const ScriptStep& step = options_.script[next_step_++];
        auto fail = [&](const std::string& why) {
            ++script_errors_;
            log_.error("script line {}: {}", step.line, why);
        };
        switch (step.kind) {
        case ScriptStep::Kind::TapPoint:
            tap(step.x, step.y);
            break;
        case ScriptStep::Kind::TapName: {
            Scene* s = scene();
            GameObject* o = s ? s->find(step.text) : nullptr;
            if (!o) {
                fail("no object named \"" + step.text + "\"");
            } else if ((o->get<Button>() || o->get<Toggle>() || o->get<InputField>()) &&
                       !on_screen(*s, *o)) {
                // A person could not tap it either: nothing happens.
                log_.info("script line {}: \"{}\" is not clickable now", step.line, step.text);
            } else if (o->get<Button>()) {
                if (!o->active() || !o->get<Button>()->interactable)
                    log_.info("script line {}: \"{}\" is not clickable now", step.line, step.text);
                out.push_back(event(InputEvent::Kind::Tap, 0, 0, step.text));
            } else if (o->get<Toggle>() || o->get<InputField>()) {
                // Worked directly, as a player's tap would; the position 0, 0 only ends up in the
                // reported event.
                activate(*o, 0, 0, out);
            } else {
                fail("\"" + step.text + "\" has no button, toggle or input field");
            }
            break;
        }
        case ScriptStep::Kind::Key: {
            // "back" is the script's own name for the back key. SDL answers SDLK_UNKNOWN for a
            // name it does not know.
            const SDL_Keycode key =
                step.text == "back" ? SDLK_AC_BACK : SDL_GetKeyFromName(step.text.c_str());
            if (key == SDLK_UNKNOWN)
                fail("unknown key \"" + step.text + "\"");
            else
                key_down(key, out);
            break;
        }
        case ScriptStep::Kind::Type:
            // Only reports the mistake: type itself does nothing when no field is focused.
            if (!editing_) fail("no input field is focused for \"" + step.text + "\"");
            type(step.text);
            break;
        case ScriptStep::Kind::Screenshot:
            // Goes behind those of the same time, so the list stays sorted. The step's time is not
            // after now, so render finds the picture due in this frame.
            screenshots_.insert(
                std::upper_bound(screenshots_.begin(), screenshots_.end(), step.at_ms,
                                 [](std::int64_t t, const Screenshot& s) { return t < s.at_ms; }),
                Screenshot{step.at_ms, step.text});
            shot = true;
            break;
        case ScriptStep::Kind::Quit:
            out.push_back(event(InputEvent::Kind::Quit));
            break;
        }
    }
}

// One number for all a frame shows, mixed in drawing order. Objects and pictures go in as
// addresses, so it can be compared only within one run. The caret's half-second phase counts only
// while a field is edited, so an idle scene keeps its number.
std::uint64_t SdlBackend::state_hash(const Frame& frame) const {
    std::uint64_t h = 0xcbf29ce484222325ull;
    h = mix(h, frame.view.viewport.w);
    h = mix(h, frame.view.viewport.h);
    for (const auto& w : frame.world) {
        h = mix(h, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(w.quad.picture)));
        h = mix(mix(mix(mix(mix(mix(h, w.quad.centre.x), w.quad.centre.y), w.quad.u.x), w.quad.u.y),
                    w.quad.v.x),
                w.quad.v.y);
        if (const auto* s = w.object->get<Sprite>()) h = mix(h, s->color);
        if (const auto* t = w.object->get<Text>(); t && w.text)
            h = mix(mix(mix(h, t->text), t->color), w.scale * t->size);
    }
    for (const auto& u : frame.ui) {
        const GameObject& o = *u.object;
        h = mix(mix(mix(mix(mix(h, u.rect.x), u.rect.y), u.rect.w), u.rect.h), u.scale);
        if (const auto* i = o.get<Image>()) h = mix(mix(h, i->image), i->color);
        if (const auto* t = o.get<Text>()) h = mix(mix(mix(h, t->text), t->color), t->size);
        if (const auto* b = o.get<Button>())
            h = mix(h, static_cast<std::uint64_t>(b->interactable));
        if (const auto* t = o.get<Toggle>()) h = mix(h, static_cast<std::uint64_t>(t->is_on));
        if (const auto* s = o.get<Slider>()) h = mix(h, s->value);
        if (const auto* f = o.get<InputField>()) h = mix(h, f->text);
    }
    h = mix(h, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pressed_)));
    h = mix(h, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(editing_)));
    if (editing_ && engine_) h = mix(h, static_cast<std::uint64_t>(engine_->now() / 500 % 2));
    return h;
}

void SdlBackend::draw(const Scene& scene) {
    draw(layout_of(scene), std::nullopt);
    // What the renderer holds is no longer what the last redraw left there.
    must_redraw_ = true;
}

void SdlBackend::draw(const Frame& frame, const std::optional<SDL_Rect>& area) {
    // On for the first half of each second of engine time, off for the second: at 1250 ms, 1250 /
    // 500 is 2, so it shows. marks_of uses the same phase and must change with it.
    const bool caret = engine_ && engine_->now() / 500 % 2 == 0;
    draw_->draw(frame, {pressed_, editing_, caret}, area);
    ++frames_drawn_;
}

// Makes one mark for each item that can show, in drawing order: the box it takes on the screen and
// a hash of the properties it is drawn from. changed_area compares two such lists. A new property
// that alters the drawing must be mixed in here as well, or changing it alone draws nothing again.
std::vector<SdlBackend::Mark> SdlBackend::marks_of(const Frame& frame) const {
    // Whole pixels: a change smaller than a pixel shows nothing worth drawing again.
    auto px = [](float v) { return static_cast<std::uint64_t>(std::lround(v * 2)); };
    // Rounds the corners and adds 3 pixels on each side: x from 10.4 to 20.6 gives a left edge of
    // 7 and a width of 21 + 3 - 7 = 17.
    auto box = [](float x0, float y0, float x1, float y1) {
        // Antialiased edges and rounding reach a pixel or two beyond the exact outline.
        const int l = static_cast<int>(std::lround(x0)) - 3,
                  t = static_cast<int>(std::lround(y0)) - 3;
        return SDL_Rect{l, t, static_cast<int>(std::lround(x1)) + 3 - l,
                        static_cast<int>(std::lround(y1)) + 3 - t};
    };
    const std::int64_t blink = engine_ ? engine_->now() / 500 % 2 : 0;
    // What lies under an opaque picture covering the whole view cannot show: its changes need
    // no frame (the menu's pulsing options button under a page over the whole screen).
    const DrawContext::Start start = draw_->start_of(frame, frame.view.viewport);
    std::vector<Mark> marks;
    marks.reserve(frame.world.size() + frame.ui.size());
    for (std::size_t i = start.world; i < frame.world.size(); ++i) {
        const WorldItem& w = frame.world[i];
        Mark m{w.object, w.text, {}, 0xcbf29ce484222325ull};
        const Quad& q = w.quad;
        // Half the size of the upright box around a turned quad with edges u and v. For u = (30,
        // 40) and v = (-40, 30) it is (30 + 40) / 2 = 35 both ways.
        const float hx = (std::fabs(q.u.x) + std::fabs(q.v.x)) / 2,
                    hy = (std::fabs(q.u.y) + std::fabs(q.v.y)) / 2;
        m.box = box(q.centre.x - hx, q.centre.y - hy, q.centre.x + hx, q.centre.y + hy);
        if (w.text) {
            // The lines as drawn, and a margin for glyphs taller than the line spacing.
            m.box = {};
            // A text that yields no layout keeps its empty box, which adds nothing to the changed
            // area.
            if (const auto wt = layout_world_text(*fonts_, w)) {
                const SDL_FRect& r = wt->rect;
                const float margin = static_cast<float>(wt->text.px) / 2;
                m.box = box(r.x - margin, r.y - margin, r.x + r.w + margin, r.y + r.h + margin);
            }
        }
        std::uint64_t& h = m.look;
        h = mix(h, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(q.picture)));
        // px works in half pixels: a move from 10.0 to 10.2 gives 20 both times and is not seen,
        // one to 10.3 gives 21 and is.
        for (float v : {q.centre.x, q.centre.y, q.u.x, q.u.y, q.v.x, q.v.y})
            h = mix(h, px(v));
        if (const auto* sp = w.object->get<Sprite>()) h = mix(h, sp->color);
        if (const auto* t = w.object->get<Text>(); t && w.text)
            h = mix(mix(mix(h, t->text), t->color), w.scale * t->size);
        marks.push_back(m);
    }
    for (std::size_t k = start.ui; k < frame.ui.size(); ++k) {
        const UiItem& u = frame.ui[k];
        const GameObject& o = *u.object;
        Mark m{u.object, false, {}, 0xcbf29ce484222325ull};
        // 4 units at the item's own scale, so 8 pixels at scale 2, before `box` adds its 3.
        const float margin = 4 * u.scale;
        m.box = box(u.rect.x - margin, u.rect.y - margin, u.rect.x + u.rect.w + margin,
                    u.rect.y + u.rect.h + margin);
        std::uint64_t& h = m.look;
        for (float v : {u.rect.x, u.rect.y, u.rect.w, u.rect.h})
            h = mix(h, px(v));
        h = mix(h, static_cast<std::uint64_t>(std::lround(u.scale * 256)));
        // A moving clip edge changes what is seen of an item whose own rectangle stays where it
        // was.
        if (u.clip)
            for (float v : {u.clip->x, u.clip->y, u.clip->w, u.clip->h})
                h = mix(h, px(v));
        if (const auto* i = o.get<Image>()) h = mix(mix(h, i->image), i->color);
        if (const auto* t = o.get<Text>()) h = mix(mix(mix(h, t->text), t->color), t->size);
        if (const auto* b = o.get<Button>())
            h = mix(h, static_cast<std::uint64_t>(b->interactable));
        if (const auto* t = o.get<Toggle>()) h = mix(h, static_cast<std::uint64_t>(t->is_on));
        if (const auto* sl = o.get<Slider>()) h = mix(h, sl->value);
        if (const auto* f = o.get<InputField>()) h = mix(h, f->text);
        h = mix(h, static_cast<std::uint64_t>(pressed_ == &o));
        // Makes the edited field's mark change every half second, so the blinking caret gets
        // drawn; other items are left alone.
        if (editing_ == &o) h = mix(h, static_cast<std::uint64_t>(2 + blink));
        marks.push_back(m);
    }
    return marks;
}

// Gives the part of the window to draw again, or nothing. It also replaces marks_ and marked_view_
// and clears must_redraw_, so a difference is reported once: whoever calls this has to draw what
// it returns.
std::optional<SDL_Rect> SdlBackend::changed_area(const Frame& frame) {
    std::vector<Mark> marks = marks_of(frame);
    const SDL_FRect& v = frame.view.viewport;
    const SDL_Rect whole{static_cast<int>(std::floor(v.x)), static_cast<int>(std::floor(v.y)),
                         static_cast<int>(std::ceil(v.w)), static_cast<int>(std::ceil(v.h))};
    const bool same_view = marked_view_.x == v.x && marked_view_.y == v.y &&
                           marked_view_.w == v.w && marked_view_.h == v.h;
    // Marks can be compared pair by pair only while both lists name the same objects in the same
    // order. An item added, removed or moved in the order may uncover others, so the whole view is
    // drawn then.
    const bool same_order =
        marks.size() == marks_.size() &&
        std::equal(marks.begin(), marks.end(), marks_.begin(),
                   [](const Mark& a, const Mark& b) { return a.object == b.object; });
    std::optional<SDL_Rect> area;
    if (must_redraw_ || !same_view) {
        // After a window event or a new letterbox the bars beside the view hold whatever the
        // window had there before: the whole window is drawn and shown again.
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(renderer_.get(), &ow, &oh);
        area = SDL_Rect{0, 0, ow, oh};
    } else if (!same_order) {
        area = whole;
    } else {
        auto add = [&area](const SDL_Rect& r) {
            if (!area) {
                area = r;
                return;
            }
            SDL_Rect u{};
            SDL_UnionRect(&*area, &r, &u);
            area = u;
        };
        for (std::size_t i = 0; i < marks.size(); ++i) {
            if (marks[i].same(marks_[i])) continue;
            // Both places count: the old one to wipe the item away, the new one to show it. A box
            // from 100 to 150 that moves to 300 to 350 gives an area from 100 to 350.
            add(marks_[i].box);
            add(marks[i].box);
        }
        if (area) {
            SDL_Rect inside{};
            // A change that lies wholly outside the view leaves no area, and so no drawing.
            area =
                SDL_IntersectRect(&*area, &whole, &inside) ? std::optional(inside) : std::nullopt;
        }
    }
    marks_ = std::move(marks);
    marked_view_ = v;
    must_redraw_ = false;
    return area;
}

// Sees to a texture that keeps the last frame for a hardware renderer, whose back buffer cannot be
// relied on after a present. A software renderer needs none, as its surface keeps the pixels.
bool SdlBackend::use_canvas() {
    if (software_ || options_.headless || canvas_failed_) return false;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    int cw = 0, ch = 0;
    if (canvas_) SDL_QueryTexture(canvas_.get(), nullptr, nullptr, &cw, &ch);
    if (!canvas_ || cw != w || ch != h) {
        canvas_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, w, h));
        if (!canvas_) {
            // Remembered, so that a failure is logged once and not tried again at each frame.
            canvas_failed_ = true;
            log_.info("no picture to draw frames into ({}): every frame is drawn whole",
                      SDL_GetError());
            return false;
        }
        // The new texture holds no picture yet, so a partial drawing would leave the rest
        // undefined.
        must_redraw_ = true;
    }
    return true;
}

bool SdlBackend::redraw(const Scene& scene) {
    // Comes before changed_area, since a new texture sets must_redraw_, which changed_area reads
    // and clears.
    const bool canvas = use_canvas();
    const Frame frame = layout_of(scene);
    std::optional<SDL_Rect> area = changed_area(frame);
    if (!area) return false;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &ow, &oh);
    // The whole window: drawn with its bars and shown whole.
    if (area->x <= 0 && area->y <= 0 && area->x + area->w >= ow && area->y + area->h >= oh)
        area.reset();
    if (canvas) {
        // Only the area is drawn into the texture, which still holds the rest; the finished
        // picture is then copied whole to the back buffer. The target must be set back to null
        // first, or the copy would go into the texture itself.
        SDL_SetRenderTarget(renderer_.get(), canvas_.get());
        draw(frame, area);
        SDL_SetRenderTarget(renderer_.get(), nullptr);
        SDL_RenderCopy(renderer_.get(), canvas_.get(), nullptr, nullptr);
        present(std::nullopt);
    } else if (canvas_failed_) {
        // Nothing keeps the last frame here, so even a small change costs a whole drawing.
        draw(frame, std::nullopt);
        present(std::nullopt);
    } else {
        draw(frame, area);
        present(area);
    }
    return true;
}

void SdlBackend::present(const std::optional<SDL_Rect>& area) {
    if (options_.headless) {
        // There is no screen to show it on; the flush only carries out the drawing still queued
        // for target_.
        SDL_RenderFlush(renderer_.get());
        return;
    }
    if (area && software_) {
        // The software renderer draws into the window's own surface, which keeps its pixels:
        // only the part drawn again goes to the screen.
        SDL_RenderFlush(renderer_.get());
        // When SDL cannot show just this part, the whole picture is presented below.
        if (SDL_UpdateWindowSurfaceRects(window_.get(), &*area, 1) == 0) return;
    }
    SDL_RenderPresent(renderer_.get());
}

void SdlBackend::render(const Scene& scene) {
    const std::int64_t now = engine_ ? engine_->now() : 0;
    const bool shot = !screenshots_.empty() && screenshots_.front().at_ms <= now;
    // Headless nobody looks except through screenshots.
    if (!shot) {
        // An unchanged scene is not drawn again, a changed one only where it changed: an idle
        // menu costs almost nothing.
        if (!options_.headless) redraw(scene);
        return;
    }
    // One picture serves all screenshots due by now, so two with times 1000 and 1005 may come out
    // the same.
    Owned<SDL_Surface> pixels = capture(scene);
    while (!screenshots_.empty() && screenshots_.front().at_ms <= now) {
        const Screenshot s = screenshots_.front();
        // Taken off the list before it is written: a failed one is counted as a script error and
        // not tried again.
        screenshots_.erase(screenshots_.begin());
        if (!pixels || IMG_SavePNG(pixels.get(), s.file.c_str()) != 0) {
            log_.error("cannot write the screenshot {}: {}", s.file.string(), SDL_GetError());
            ++script_errors_;
        } else {
            log_.info("screenshot {} at {} ms", s.file.string(), now);
        }
    }
    // The capture has drawn this frame already, so it only needs showing. capture also set
    // must_redraw_, so the next redraw is a whole one.
    if (!options_.headless) SDL_RenderPresent(renderer_.get());
}

// Draws the whole scene without asking changed_area. The parameter hides the method of the same
// name, so SDL is called directly.
void SdlBackend::draw_now(const Scene& scene, bool present) {
    draw(scene);
    if (present) SDL_RenderPresent(renderer_.get());
}

Owned<SDL_Surface> SdlBackend::capture(const Scene& scene) {
    draw(scene);
    return read_pixels();
}

// Copies the current render target as red, green, blue and alpha bytes, in that order in memory on
// every machine. Gives null on failure, which the callers test before writing a file.
Owned<SDL_Surface> SdlBackend::read_pixels() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    Owned<SDL_Surface> surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
    if (!surface) return nullptr;
    // Read before presenting: afterwards the back buffer's content is undefined.
    if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGBA32, surface->pixels,
                             surface->pitch) != 0) {
        log_.error("cannot read the window's pixels: {}", SDL_GetError());
        return nullptr;
    }
    return surface;
}

// Tells only its caller of a failure: unlike render it leaves script_errors_ alone, so the exit
// status does not change.
bool SdlBackend::save_screenshot(const Scene& scene, const std::filesystem::path& file) {
    Owned<SDL_Surface> pixels = capture(scene);
    if (!pixels || IMG_SavePNG(pixels.get(), file.c_str()) != 0) {
        log_.error("cannot write the screenshot {}: {}", file.string(), SDL_GetError());
        return false;
    }
    return true;
}

// May come back before `ms`: an event ends the sleep, and one sleep lasts 1000 ms at most, which
// also keeps the wait within an int. A virtual clock is not waited for at all.
void SdlBackend::wait_until(std::int64_t ms, const Clock& clock) {
    if (clock.is_virtual()) return;
    const std::int64_t wait = ms - clock.now_ms();
    if (wait <= 0) return;
    // Sleeps in SDL until the time or the first event, which the next poll then handles.
    SDL_Event e;
    // SDL has taken the event off its own queue by now, so it would be lost if it were not kept
    // for poll.
    if (SDL_WaitEventTimeout(&e, static_cast<int>(std::min<std::int64_t>(wait, 1000))))
        waiting_.push_back(e);
}

} // namespace engine::sdl
