#pragma once

#include "gfx/Point.h"
#include "ui/Responder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumora::host {
class HeadlessHost;
}
namespace lumora::ui {
class View;
}

namespace lumora::testing {

// Drives screens the way a user would, through a headless host's window:
// finds views, taps and drags them with touches that go through hit
// testing, recognisers and controls, types into the first responder, runs
// gestures with given values, and waits on the manual clock.
class UiTestDriver {
public:
    explicit UiTestDriver(host::HeadlessHost& host);

    // Lookups from the window down; null when absent.
    ui::View* find(const std::string& accessibilityIdentifier) const;
    // Each tag is looked up (receiver first) inside the view the previous
    // one found, starting from the root screen's view.
    ui::View* findByTagPath(const std::vector<int>& tags) const;

    // A touch down and up at the view's centre. False when the view is
    // missing, hidden or covered there (the touch would go elsewhere).
    bool tap(ui::View* view);
    bool tap(const std::string& accessibilityIdentifier) {
        return tap(find(accessibilityIdentifier));
    }
    // Holds a finger on the view's centre for `seconds` of manual time.
    bool longPress(ui::View* view, double seconds = 0.8);
    // Drags from the view's centre by `offset` points in `steps` moves.
    bool drag(ui::View* view, gfx::Point offset, int steps = 10, double secondsPerStep = 0.016);
    // Drags from a point of the window by `offset`, whatever lies there.
    void dragFrom(gfx::Point start, gfx::Point offset, int steps = 10,
                  double secondsPerStep = 0.016);
    // Two fingers on opposite sides of `center`, `radius` points from it,
    // move apart by the factor `scale` and turn by `radians` about it.
    void twoFingerGesture(gfx::Point center, double scale, double radians, double radius = 40,
                          int steps = 10);
    // Holds on the view's centre for `holdSeconds`, then drags by `offset`;
    // `beforeLifting` runs with the finger still down at the end of the drag,
    // to look at what the screen shows mid-gesture.
    bool longPressAndDrag(ui::View* view, gfx::Point offset, double holdSeconds = 0.8,
                          int steps = 10, const std::function<void()>& beforeLifting = {});

    void typeText(const std::string& text);
    void pressKey(ui::Key key);

    // Gestures through the recognisers' synthetic entry points, found on
    // the view or its ancestors. False when none accepts the kind.
    bool pan(ui::View* view, gfx::Point translation);
    bool pinch(ui::View* view, double scale);
    bool rotate(ui::View* view, double radians);

    // Runs the main queue and advances the manual clock in small steps
    // until `condition` holds; false when it still does not after
    // `maxSeconds` of manual time. For work on other threads, which the
    // manual clock does not move, see testing::pumpUntil.
    bool advanceUntil(const std::function<bool()>& condition, double maxSeconds = 10,
                      double step = 0.05);
    // Runs what is due and advances the manual clock.
    void pump(double seconds = 0);

    // The window as shown now, as PNG bytes; empty when it cannot render.
    std::vector<std::uint8_t> screenshotPng(double scale = 0);
    // Writes it to a file; false on failure.
    bool saveScreenshot(const std::string& path, double scale = 0);

private:
    std::optional<gfx::Point> reachableCenter(ui::View* view) const;

    host::HeadlessHost& host_;
    int nextFinger_ = 100;
};

} // namespace lumora::testing
