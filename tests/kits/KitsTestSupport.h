/*
 * Base fixture for the kits tests: SetUp switches to the manual clock, resets the main screen and
 * the progress HUD's shared state, builds a screen with one tap-counting button and shows it in a
 * headless host. TearDown resets the HUD, drops the host, drains the main run loop and returns to
 * the real clock. tap() finds a view by accessibility identifier and sends a touch down and up at
 * its middle in window coordinates, so tests can drive presented sheets the way a user would.
 */
#pragma once

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "host/HeadlessHost.h"
#include "kits/ProgressHud.h"
#include "ui/Button.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

// A screen with one button, shown in a headless window on the manual clock.
class KitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumora::foundation::Clock::useManual();
        lumora::ui::Screen::main().reset();
        // The HUD is shared state, so it is reset in both SetUp and TearDown to keep one test's
        // HUD or defaults from reaching the next.
        lumora::kits::ProgressHud::reset();
        screen = std::make_shared<lumora::ui::ViewController>();
        button = std::make_shared<lumora::ui::Button>(lumora::gfx::Rect{100, 300, 190, 60});
        button->setAccessibilityIdentifier("button");
        // Captures this, so taps counts every TouchUpInside the button receives for the fixture's
        // lifetime.
        button->addTarget(lumora::ui::ControlEvent::TouchUpInside,
                          [this](lumora::ui::Control&) { ++taps; });
        screen->view()->addSubview(button);
        host = std::make_unique<lumora::host::HeadlessHost>();
        host->show(screen);
    }
    void TearDown() override {
        lumora::kits::ProgressHud::reset();
        // The host is released first; the loop is then drained while the manual clock is still on,
        // before the real clock is restored.
        host.reset();
        lumora::foundation::RunLoop::main().runUntilIdle();
        lumora::foundation::Clock::useReal();
    }

    // Taps the middle of the view with the identifier; false when it is not
    // in the window.
    bool tap(const std::string& identifier) {
        lumora::ui::View* view = host->window().viewWithAccessibilityIdentifier(identifier);
        if (!view)
            return false;
        const lumora::gfx::Rect bounds = view->bounds();
        // The middle is computed in the view's own bounds, then converted because host touches
        // take window points. For the fixture button, bounds of 190×60 give (95, 30), which lands
        // at (195, 330) when the screen's view sits at the window origin.
        const lumora::gfx::Point middle = view->convertPointTo(
            {bounds.x() + bounds.size.width / 2, bounds.y() + bounds.size.height / 2},
            &host->window());
        host->touchDown(0, middle);
        host->touchUp(0, middle);
        return true;
    }

    // Held by unique_ptr so TearDown can destroy it at a chosen step.
    std::unique_ptr<lumora::host::HeadlessHost> host;
    std::shared_ptr<lumora::ui::ViewController> screen;
    std::shared_ptr<lumora::ui::Button> button;
    int taps = 0;
};
