/*
 * Runs the app's window in an SDL desktop window. connectDisplay() picks and starts the video
 * driver once per process. open() sizes the window at scale 2 or 1 and creates the renderer. run()
 * then alternates between the main run loop, redrawing, and waiting for SDL events, until a quit
 * or close event clears running_. Run-loop work and redraw requests wake the wait by pushing one
 * custom event, and the shared wakePending flag keeps at most one of them queued. EventTranslator
 * turns mouse, finger, wheel, key and window events into touches, gestures, keys and activation
 * for the window. present() renders the window to an image and copies it through a streaming
 * texture.
 */
#include "host/SdlHost.h"

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "gfx/Image.h"
#include "ui/Renderer.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace lumora::host {

namespace {
// Room left around the window on the display before we drop to scale 1.
constexpr int kDisplayMargin = 80;
// Each wheel notch pinches by this factor or turns by this angle.
constexpr double kPinchPerNotch = 1.1;
// One notch turns the view by 5 degrees (π/36 radians).
constexpr double kRadiansPerNotch = M_PI / 36;
// This caps each wait for events, so the run loop is serviced at least twice a second even without
// timers.
constexpr double kMaxWaitSeconds = 0.5;
} // namespace

// Holds the SDL handles. Members are destroyed in reverse order: texture, then renderer, then
// window, and the video subsystem last.
struct SdlHost::Sdl {
    struct WindowDeleter {
        void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    };
    struct RendererDeleter {
        void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    };

    // Declared first so it is destroyed last, after the handles.
    struct Library {
        ~Library() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }
    } library;
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture;
    int textureWidth = 0;
    int textureHeight = 0;
    // The event type registered for wake-ups, so handle() can tell them apart from SDL's own
    // events.
    Uint32 wakeEvent = 0;
    // Set while a wake-up event is in SDL's queue, so bursts of queued work
    // do not flood it.
    std::shared_ptr<std::atomic<bool>> wakePending = std::make_shared<std::atomic<bool>>(false);
};

foundation::Result<void> SdlHost::connectDisplay() {
    // The first success is remembered for the whole process, and this connection's video hold is
    // never given back.
    static bool connected = false;
    if (connected)
        return {};
    auto value = [](const char* variable) {
        const char* set = SDL_getenv(variable);
        return std::string(set ? set : "");
    };
    std::string x11 = value("DISPLAY");
    std::string wayland = value("WAYLAND_DISPLAY");
    // Once SDL_VIDEODRIVER names a driver, SDL's own choice stands and the checks against x11 and
    // wayland below are skipped.
    bool driverNamed = !value("SDL_VIDEODRIVER").empty();
    if (!driverNamed && x11.empty() && wayland.empty())
        return foundation::Error{"SdlHost", 4,
                                 "No display: Lumora needs a desktop session (DISPLAY and "
                                 "WAYLAND_DISPLAY are not set)."};
    // Only the desktop's own kind: otherwise SDL tries every driver in turn,
    // each printing its complaint, and may end on one that shows nothing.
    if (!driverNamed && wayland.empty())
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    else if (!driverNamed && x11.empty())
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    // Touches arrive as finger events; keep SDL from doubling them as mouse
    // events and the other way round.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The text kept for error messages names DISPLAY when it is set, otherwise WAYLAND_DISPLAY.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    std::string named = !x11.empty() ? "DISPLAY=" + x11 : "WAYLAND_DISPLAY=" + wayland;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return foundation::Error{"SdlHost", 1,
                                 "No display: cannot open " + named + " (" + SDL_GetError() + ")."};
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // When both variables are set, no hint is given, so the driver SDL picks is checked here; the
    // hold just taken is released before failing.
    if (!driverNamed && driver != "x11" && driver != "wayland") {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return foundation::Error{"SdlHost", 1, "No display: cannot open " + named + "."};
    }
    connected = true;
    return {};
}

foundation::Result<std::unique_ptr<SdlHost>> SdlHost::open(std::shared_ptr<ui::Window> window,
                                                           const std::string& title) {
    if (auto display = connectDisplay(); !display)
        return display.error();
    // The window's own hold on video, given back by Sdl::Library.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return foundation::Error{"SdlHost", 1,
                                 std::string("Cannot start the display: ") + SDL_GetError()};
    // From here on, any early return destroys sdl, and its Library gives back the hold taken just
    // above.
    auto sdl = std::make_unique<Sdl>();

    gfx::Size points = window->bounds().size;
    double scale = 2;
    SDL_Rect usable{};
    // Scale 2 needs the usable height to cover twice the point height plus the margin. For
    // example, 568 points need 1136 + 80 = 1216 pixels, or the window falls back to scale 1. If
    // the display bounds can't be read, scale stays 2.
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 &&
        usable.h < static_cast<int>(points.height * 2) + kDisplayMargin)
        scale = 1;
    int width = static_cast<int>(std::lround(points.width * scale));
    int height = static_cast<int>(std::lround(points.height * scale));
    sdl->window.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN));
    if (!sdl->window)
        return foundation::Error{"SdlHost", 2,
                                 std::string("Cannot open a window: ") + SDL_GetError()};
    // A hardware-accelerated renderer is tried first, and the software renderer only if that
    // fails.
    sdl->renderer.reset(SDL_CreateRenderer(sdl->window.get(), -1, SDL_RENDERER_ACCELERATED));
    if (!sdl->renderer)
        sdl->renderer.reset(SDL_CreateRenderer(sdl->window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!sdl->renderer)
        return foundation::Error{"SdlHost", 3,
                                 std::string("Cannot draw into the window: ") + SDL_GetError()};
    sdl->wakeEvent = SDL_RegisterEvents(1);
    // Text input is switched on so typed characters arrive as SDL_TEXTINPUT events, separate from
    // the keys handled in key().
    SDL_StartTextInput();
    return std::unique_ptr<SdlHost>(new SdlHost(std::move(window), std::move(sdl), scale));
}

SdlHost::SdlHost(std::shared_ptr<ui::Window> window, std::unique_ptr<Sdl> sdl, double pixelScale)
    : window_(std::move(window)), sdl_(std::move(sdl)), pixelScale_(pixelScale) {
    window_->makeKeyAndVisible();
}

SdlHost::~SdlHost() {
    // The handlers are cleared before the members go, so nothing pushes wake-ups once this host's
    // video hold is released.
    foundation::RunLoop::main().setWakeUpHandler({});
    window_->setRedrawHandler({});
    SDL_StopTextInput();
}

void SdlHost::quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void SdlHost::run() {
    auto& loop = foundation::RunLoop::main();
    Uint32 wakeType = sdl_->wakeEvent;
    auto pending = sdl_->wakePending;
    // The lambda captures copies of the type and the shared flag, not the host. exchange(true)
    // returns the previous value, so only the first wake-up since the last one was handled pushes
    // an event.
    auto wake = [wakeType, pending] {
        if (pending->exchange(true))
            return;
        SDL_Event event{};
        event.type = wakeType;
        SDL_PushEvent(&event);
    };
    loop.setWakeUpHandler(wake);
    window_->setRedrawHandler(wake);
    // Marking the window dirty makes the first pass of the loop draw a frame.
    window_->setNeedsRedraw();
    running_ = true;
    while (running_) {
        loop.runOnce(0);
        if (window_->takeNeedsRedraw())
            present();
        double wait = kMaxWaitSeconds;
        // The wait ends at the next timer's deadline, clamped to [0, 0.5] s. A deadline already
        // passed gives 0, which just polls. One 12.3 ms away waits ceil(12.3) = 13 ms, so the wait
        // never ends before the timer is due.
        if (auto deadline = loop.nextTimerDeadline())
            wait = std::clamp(*deadline - foundation::Clock::now(), 0.0, kMaxWaitSeconds);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(wait * 1000)))) {
            handle(&event);
            // Every event already queued is drained before the loop goes back to run-loop work,
            // stopping early once a quit or close clears running_.
            while (running_ && SDL_PollEvent(&event))
                handle(&event);
        }
    }
    // The handlers are cleared again when run() returns, so later wake-ups don't push events no
    // one reads.
    loop.setWakeUpHandler({});
    window_->setRedrawHandler({});
}

gfx::Point SdlHost::pointFromPixels(int x, int y) const {
    int w = 1, h = 1;
    SDL_GetWindowSize(sdl_->window.get(), &w, &h);
    gfx::Size points = window_->bounds().size;
    // The current window size is read on each call, so the mapping follows a resized window;
    // max(1, …) avoids dividing by zero. For example, a 640-pixel-wide window showing 320 points
    // maps x = 100 to 50.
    return {x * points.width / std::max(1, w), y * points.height / std::max(1, h)};
}

// Turns one SDL event into what the window understands; a friend of the
// host through being its nested type, so SDL stays out of the header.
struct SdlHost::EventTranslator {
    SdlHost& host;

    void windowEvent(const SDL_WindowEvent& event) {
        switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            host.running_ = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (host.activationHandler_)
                host.activationHandler_(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focusLost();
            break;
        default:
            // Any other window event, such as a resize or an expose, triggers a redraw.
            host.window_->setNeedsRedraw();
            break;
        }
    }

    void focusLost() {
        // Any wheel gesture in progress is ended, because its rest timer would otherwise run on
        // after the focus has gone.
        host.wheelGestures_.endRun();
        if (host.mouseDown_) {
            // The mouse-up may arrive after focus is lost and never reach the window, so the
            // pressed mouse touch is cancelled rather than left open.
            host.window_->cancelAllTouches();
            host.mouseDown_ = false;
        }
        if (host.activationHandler_)
            host.activationHandler_(false);
    }

    // Touch screens also send mouse events for the first finger; a press
    // from those is left to the finger events.
    void mouseButton(const SDL_MouseButtonEvent& event) {
        if (event.button != SDL_BUTTON_LEFT)
            return;
        gfx::Point at = host.pointFromPixels(event.x, event.y);
        // The mouse always uses touch id 0. A release counts only after a press was taken here, so
        // a release that follows a press from a touch screen is ignored.
        if (event.type == SDL_MOUSEBUTTONDOWN && event.which != SDL_TOUCH_MOUSEID) {
            host.mouseDown_ = true;
            host.window_->touchDown(0, at);
        } else if (event.type == SDL_MOUSEBUTTONUP && host.mouseDown_) {
            host.mouseDown_ = false;
            host.window_->touchUp(0, at);
        }
    }

    void mouseMotion(const SDL_MouseMotionEvent& event) {
        if (host.mouseDown_ && event.which != SDL_TOUCH_MOUSEID)
            host.window_->touchMove(0, host.pointFromPixels(event.x, event.y));
    }

    void finger(const SDL_TouchFingerEvent& event) {
        gfx::Size points = host.window_->bounds().size;
        // Finger positions arrive normalized to 0…1 and are scaled straight to points.
        gfx::Point at{event.x * points.width, event.y * points.height};
        // Finger ids map into 1…1000000, so they never take the mouse's id 0.
        int id = 1 + static_cast<int>(static_cast<unsigned long long>(event.fingerId) % 1000000);
        if (event.type == SDL_FINGERDOWN)
            host.window_->touchDown(id, at);
        else if (event.type == SDL_FINGERMOTION)
            host.window_->touchMove(id, at);
        else
            host.window_->touchUp(id, at);
    }

    void wheel(const SDL_MouseWheelEvent& event) {
        // Vertical wheel movement is used, and horizontal only when there is no vertical movement.
        float notches = event.preciseY != 0 ? event.preciseY : event.preciseX;
        if (event.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        if (notches == 0)
            return;
        // The pointer's position as the wheel turned.
        gfx::Point at = host.pointFromPixels(event.mouseX, event.mouseY);
        SDL_Keymod mods = SDL_GetModState();
        // Ctrl pinches: 2 notches scale by 1.1² = 1.21, and −1 notch by about 0.909. Shift rotates
        // 5° per notch. Without either key, the wheel does nothing here.
        if (mods & KMOD_CTRL)
            host.wheelGestures_.wheelStep(*host.window_, at, ui::SyntheticGesture::Pinch,
                                          std::pow(kPinchPerNotch, notches));
        else if (mods & KMOD_SHIFT)
            host.wheelGestures_.wheelStep(*host.window_, at, ui::SyntheticGesture::Rotation,
                                          notches * kRadiansPerNotch);
    }

    void key(const SDL_KeyboardEvent& event) {
        static constexpr std::pair<SDL_Keycode, ui::Key> kKeys[] = {
            {SDLK_BACKSPACE, ui::Key::Backspace},
            {SDLK_RETURN, ui::Key::Return},
            {SDLK_KP_ENTER, ui::Key::Return},
            {SDLK_ESCAPE, ui::Key::Escape},
            {SDLK_TAB, ui::Key::Tab},
            {SDLK_LEFT, ui::Key::Left},
            {SDLK_RIGHT, ui::Key::Right},
            {SDLK_UP, ui::Key::Up},
            {SDLK_DOWN, ui::Key::Down},
        };
        // Keys missing from this table are ignored.
        for (const auto& [code, key] : kKeys) {
            if (code == event.keysym.sym) {
                host.window_->pressKey(key);
                return;
            }
        }
    }
};

void SdlHost::handle(const void* raw) {
    const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
    if (event.type == sdl_->wakeEvent) {
        // The flag is cleared once the wake-up is taken, so the next wake() can push again.
        sdl_->wakePending->store(false);
        return;
    }
    EventTranslator translate{*this};
    switch (event.type) {
    case SDL_QUIT:
        running_ = false;
        break;
    case SDL_WINDOWEVENT:
        translate.windowEvent(event.window);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        translate.mouseButton(event.button);
        break;
    case SDL_MOUSEMOTION:
        translate.mouseMotion(event.motion);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        translate.finger(event.tfinger);
        break;
    case SDL_MOUSEWHEEL:
        translate.wheel(event.wheel);
        break;
    case SDL_TEXTINPUT:
        window_->insertText(event.text.text);
        break;
    case SDL_KEYDOWN:
        translate.key(event.key);
        break;
    default:
        break;
    }
}

void SdlHost::present() {
    gfx::Image picture = ui::renderWindow(*window_, pixelScale_);
    // An empty picture leaves the last frame on screen.
    if (picture.isEmpty())
        return;
    int w = picture.pixelWidth();
    int h = picture.pixelHeight();
    // The texture is recreated only when the picture size changes. The size is recorded even when
    // creation fails, and the null texture still forces another try next time.
    if (!sdl_->texture || sdl_->textureWidth != w || sdl_->textureHeight != h) {
        // Image pixels are native-endian premultiplied ARGB words.
        sdl_->texture.reset(SDL_CreateTexture(sdl_->renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_STREAMING, w, h));
        sdl_->textureWidth = w;
        sdl_->textureHeight = h;
        if (!sdl_->texture) {
            foundation::log(std::string("Cannot show the picture: ") + SDL_GetError());
            return;
        }
    }
    SDL_UpdateTexture(sdl_->texture.get(), nullptr, picture.nativeData(),
                      picture.nativeBytesPerRow());
    SDL_RenderClear(sdl_->renderer.get());
    // The texture is stretched over the whole renderer output.
    SDL_RenderCopy(sdl_->renderer.get(), sdl_->texture.get(), nullptr, nullptr);
    SDL_RenderPresent(sdl_->renderer.get());
}

} // namespace lumora::host
