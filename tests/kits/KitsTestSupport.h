#pragma once

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "host/HeadlessHost.h"
#include "kits/ProgressHud.h"
#include "ui/Button.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

#include <gtest/gtest.h>
#include <memory>

// A screen with one button, shown in a headless window on the manual clock.
class KitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumora::foundation::Clock::useManual();
        lumora::ui::Screen::main().reset();
        lumora::kits::ProgressHud::reset();
        screen = std::make_shared<lumora::ui::ViewController>();
        button = std::make_shared<lumora::ui::Button>(lumora::gfx::Rect{100, 300, 190, 60});
        button->setAccessibilityIdentifier("button");
        button->addTarget(lumora::ui::ControlEvent::TouchUpInside,
                          [this](lumora::ui::Control&) { ++taps; });
        screen->view()->addSubview(button);
        host = std::make_unique<lumora::host::HeadlessHost>();
        host->show(screen);
    }
    void TearDown() override {
        lumora::kits::ProgressHud::reset();
        host.reset();
        lumora::foundation::RunLoop::main().runUntilIdle();
        lumora::foundation::Clock::useReal();
    }

    std::unique_ptr<lumora::host::HeadlessHost> host;
    std::shared_ptr<lumora::ui::ViewController> screen;
    std::shared_ptr<lumora::ui::Button> button;
    int taps = 0;
};
