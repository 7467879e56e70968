/*
 * Simulates user input on a headless host's window. Touch methods first use reachableCenter to
 * check that a hit test at the view's centre lands on that view. They then send touch down, moves
 * and up with fresh finger numbers while stepping the manual clock, and drain the main queue
 * before returning. pan, pinch and rotate call a recogniser's synthetic entry point instead.
 */
#include "testing/UiTestDriver.h"

#include "foundation/RunLoop.h"
#include "gfx/Image.h"
#include "host/HeadlessHost.h"
#include "host/WheelGestures.h"
#include "testing/GestureInjection.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace lumora::testing {

using foundation::RunLoop;

UiTestDriver::UiTestDriver(host::HeadlessHost& host) : host_(host) {}

ui::View* UiTestDriver::find(const std::string& identifier) const {
    // Layout runs first so views added or moved since the last pass are found.
    host_.window().layoutIfNeeded();
    return host_.window().viewWithAccessibilityIdentifier(identifier);
}

ui::View* UiTestDriver::findByTagPath(const std::vector<int>& tags) const {
    ui::Window& window = host_.window();
    window.layoutIfNeeded();
    // Without a root view controller the search starts at the window itself.
    ui::View* current = window.rootViewController() ? window.rootViewController()->view()
                                                    : static_cast<ui::View*>(&window);
    for (int tag : tags) {
        if (!current)
            return nullptr;
        current = current->viewWithTag(tag);
    }
    return current;
}

// Where a touch at the view's centre would land on this view (or inside
// it); nothing when another view is on top or it cannot take touches.
std::optional<gfx::Point> UiTestDriver::reachableCenter(ui::View* view) const {
    if (!view)
        return std::nullopt;
    ui::Window& window = host_.window();
    // A view in another window, or in none, is never reachable here.
    if (view->window() != &window)
        return std::nullopt;
    window.layoutIfNeeded();
    gfx::Rect b = view->bounds();
    // Converted to window coordinates, the space that hitTest and the host's touches use.
    gfx::Point center = view->convertPointTo(b.center(), nullptr);
    ui::View* hit = window.hitTest(center);
    // The hit must be the view or lie inside it; a covering view or one that takes no touches
    // fails here.
    if (!hit || !hit->isDescendant(view))
        return std::nullopt;
    return center;
}

bool UiTestDriver::tap(ui::View* view) {
    auto center = reachableCenter(view);
    if (!center)
        return false;
    // Each touch gets a new finger number, starting at 100, so successive gestures never share an
    // id.
    int finger = nextFinger_++;
    host_.touchDown(finger, *center);
    RunLoop::main().advance(0.05);
    host_.touchUp(finger, *center);
    RunLoop::main().runUntilIdle();
    return true;
}

bool UiTestDriver::longPress(ui::View* view, double seconds) {
    auto center = reachableCenter(view);
    if (!center)
        return false;
    int finger = nextFinger_++;
    host_.touchDown(finger, *center);
    RunLoop::main().advance(seconds);
    host_.touchUp(finger, *center);
    RunLoop::main().runUntilIdle();
    return true;
}

bool UiTestDriver::drag(ui::View* view, gfx::Point offset, int steps, double secondsPerStep) {
    auto center = reachableCenter(view);
    // drag refuses fewer than one step outright, whereas dragFrom raises such a count to 1.
    if (!center || steps < 1)
        return false;
    dragFrom(*center, offset, steps, secondsPerStep);
    return true;
}

void UiTestDriver::dragFrom(gfx::Point start, gfx::Point offset, int steps, double secondsPerStep) {
    steps = std::max(steps, 1);
    int finger = nextFinger_++;
    host_.touchDown(finger, start);
    gfx::Point at = start;
    for (int i = 1; i <= steps; ++i) {
        RunLoop::main().advance(secondsPerStep);
        // Linear steps: offset (100, 0) in 10 steps moves 10 points per step, ending exactly at
        // start + offset.
        at = {start.x + offset.x * i / steps, start.y + offset.y * i / steps};
        host_.touchMove(finger, at);
    }
    host_.touchUp(finger, at);
    RunLoop::main().runUntilIdle();
}

void UiTestDriver::twoFingerGesture(gfx::Point center, double scale, double radians, double radius,
                                    int steps) {
    steps = std::max(steps, 1);
    // Places a finger about the centre by distance and angle; the two fingers stay π apart, on
    // opposite sides.
    auto place = [center](double distance, double angle) {
        return gfx::Point{center.x + distance * std::cos(angle),
                          center.y + distance * std::sin(angle)};
    };
    const int first = nextFinger_++;
    const int second = nextFinger_++;
    host_.touchDown(first, place(radius, 0));
    host_.touchDown(second, place(radius, M_PI));
    double distance = radius;
    double angle = 0;
    for (int i = 1; i <= steps; ++i) {
        RunLoop::main().advance(0.016);
        // Distance grows linearly to radius * scale: radius 40, scale 2 and 10 steps give 44 after
        // the first step and 80 at the end.
        distance = radius * (1 + (scale - 1) * i / steps);
        angle = radians * i / steps;
        host_.touchMove(first, place(distance, angle));
        host_.touchMove(second, place(distance, angle + M_PI));
    }
    // The fingers lift where the final move left them.
    host_.touchUp(first, place(distance, angle));
    host_.touchUp(second, place(distance, angle + M_PI));
    RunLoop::main().runUntilIdle();
}

bool UiTestDriver::longPressAndDrag(ui::View* view, gfx::Point offset, double holdSeconds,
                                    int steps, const std::function<void()>& beforeLifting) {
    auto center = reachableCenter(view);
    if (!center || steps < 1)
        return false;
    int finger = nextFinger_++;
    host_.touchDown(finger, *center);
    RunLoop::main().advance(holdSeconds);
    gfx::Point at = *center;
    for (int i = 1; i <= steps; ++i) {
        RunLoop::main().advance(0.016);
        at = {center->x + offset.x * i / steps, center->y + offset.y * i / steps};
        host_.touchMove(finger, at);
    }
    // The queue is drained first so the callback sees the state the drag produced while the finger
    // is still down.
    if (beforeLifting) {
        RunLoop::main().runUntilIdle();
        beforeLifting();
    }
    host_.touchUp(finger, at);
    RunLoop::main().runUntilIdle();
    return true;
}

void UiTestDriver::typeText(const std::string& text) {
    host_.typeText(text);
    RunLoop::main().runUntilIdle();
}

void UiTestDriver::pressKey(ui::Key key) {
    host_.pressKey(key);
    RunLoop::main().runUntilIdle();
}

static bool performOn(ui::View* view, ui::SyntheticGesture kind, double value,
                      gfx::Point translation) {
    if (!view)
        return false;
    // No recogniser for this kind where recognizerFor looks means false, with no event sent.
    ui::GestureRecognizer* recognizer = host::WheelGestures::recognizerFor(*view, kind);
    if (!recognizer)
        return false;
    bool done = performGesture(*recognizer, kind, value, translation);
    RunLoop::main().runUntilIdle();
    return done;
}

bool UiTestDriver::pan(ui::View* view, gfx::Point translation) {
    return performOn(view, ui::SyntheticGesture::Pan, 0, translation);
}

bool UiTestDriver::pinch(ui::View* view, double scale) {
    return performOn(view, ui::SyntheticGesture::Pinch, scale, {});
}

bool UiTestDriver::rotate(ui::View* view, double radians) {
    return performOn(view, ui::SyntheticGesture::Rotation, radians, {});
}

bool UiTestDriver::advanceUntil(const std::function<bool()>& condition, double maxSeconds,
                                double step) {
    RunLoop::main().runUntilIdle();
    // The condition is checked before each step, so one that already holds returns at once without
    // moving the clock.
    for (double waited = 0; !condition(); waited += step) {
        if (waited >= maxSeconds)
            return false;
        RunLoop::main().advance(step);
    }
    return true;
}

void UiTestDriver::pump(double seconds) {
    RunLoop::main().runUntilIdle();
    // A zero or negative duration only drains the queue.
    if (seconds > 0)
        RunLoop::main().advance(seconds);
}

std::vector<std::uint8_t> UiTestDriver::screenshotPng(double scale) {
    gfx::Image picture = host_.render(scale);
    // A failed PNG encoding becomes an empty vector, which saveScreenshot treats as failure.
    return picture.pngData().value_or(std::vector<std::uint8_t>{});
}

bool UiTestDriver::saveScreenshot(const std::string& path, double scale) {
    auto png = screenshotPng(scale);
    if (png.empty())
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // The stream's state after the write tells whether writing failed.
    return static_cast<bool>(out);
}

} // namespace lumora::testing
