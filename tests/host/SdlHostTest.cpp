#include "host/SdlHost.h"

#include "foundation/Clock.h"
#include "ui/GestureRecognizer.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace lumora;

namespace {
class Pad : public ui::View {
public:
    int taps = 0;
    std::string text;
    bool canBecomeFirstResponder() const override { return true; }
    void touchesBegan(const ui::Touches&, const ui::Event&) override {}
    void touchesEnded(const ui::Touches&, const ui::Event&) override { ++taps; }
    void insertText(const std::string& t) override { text += t; }
    void deleteBackward() override {
        if (!text.empty())
            text.pop_back();
    }
};

class Pinch : public ui::GestureRecognizer {
public:
    std::vector<double> steps;
    bool acceptsSynthetic(ui::SyntheticGesture kind) const override {
        return kind == ui::SyntheticGesture::Pinch;
    }
    void applySynthetic(ui::SyntheticGesture, State state, double value, gfx::Point) override {
        steps.push_back(value);
        setState(state);
    }
};

// SDL loads the GL driver for the accelerated renderer and unloads it with the
// last window; the driver's own allocations then look to LeakSanitizer like
// leaks from an unknown module, which no suppression can name. Holding video
// and the GL library until the process ends keeps the driver loaded and its
// memory reachable. Without GL the software renderer is used and this is moot.
void keepGlDriverLoaded() {
    static const bool held =
        SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    (void)held;
}

void push(SDL_Event event) {
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}
} // namespace

// Runs the real SDL host on the off-screen video driver with events we
// queue ourselves, ending with a quit.
TEST(SdlHost, TurnsSdlEventsIntoTouchesTextGesturesAndActivation) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    keepGlDriverLoaded();
    foundation::Clock::useReal();
    auto window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 390, 844});
    auto pad = std::make_shared<Pad>();
    pad->setFrame({100, 100, 100, 50});
    auto pinch = std::make_shared<Pinch>();
    pad->addGestureRecognizer(pinch);
    window->addSubview(pad);

    auto opened = host::SdlHost::open(window, "Lumora test");
    ASSERT_TRUE(opened.ok()) << opened.error().description();
    auto& sdlHost = *opened.value();
    std::vector<bool> activations;
    sdlHost.setActivationHandler([&](bool active) { activations.push_back(active); });
    ASSERT_TRUE(pad->becomeFirstResponder());

    int s = static_cast<int>(sdlHost.pixelScale());
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 150 * s;
    e.button.y = 125 * s;
    push(e);
    e.type = SDL_MOUSEBUTTONUP;
    push(e);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "ok!", sizeof(text.text.text));
    push(text);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_BACKSPACE;
    push(key);
    SDL_SetModState(KMOD_LCTRL);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1;
    wheel.wheel.mouseX = 150 * s;
    wheel.wheel.mouseY = 125 * s;
    push(wheel);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(focus);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);

    sdlHost.run();
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(pad->taps, 1);
    EXPECT_EQ(pad->text, "ok");
    ASSERT_FALSE(pinch->steps.empty());
    EXPECT_NEAR(pinch->steps.front(), 1.1, 1e-6);
    EXPECT_EQ(activations, (std::vector<bool>{false}));
}
