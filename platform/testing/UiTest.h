#pragma once

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/Screen.h"

#include <gtest/gtest.h>

namespace lumora::testing {

// Runs each test on the manual clock with an empty main queue.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useManual();
        ui::Screen::main().reset();
    }
    void TearDown() override {
        foundation::RunLoop::main().advance(5);
        foundation::RunLoop::main().runUntilIdle();
        foundation::Clock::useReal();
    }
    static void settle(double seconds = 1) { foundation::RunLoop::main().advance(seconds); }
};

} // namespace lumora::testing
