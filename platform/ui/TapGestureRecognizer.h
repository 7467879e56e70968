#pragma once

#include "ui/GestureRecognizer.h"

namespace lumora::ui {

// Recognises a number of quick taps in one place. Each tap must end within
// `maximumTapDuration` of its start, and the next one start within
// `maximumTapInterval` of the last end, near the first; otherwise it fails.
//
// A tap that needs several taps keeps counting when another recogniser (a
// single tap on the same view, say) wins one of its taps, so a double tap
// works beside a single tap, both firing.
class TapGestureRecognizer : public GestureRecognizer {
public:
    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps < 1 ? 1 : taps; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

    static constexpr double maximumTapDuration = 0.75;
    static constexpr double maximumTapInterval = 0.35;
    // How far a finger may wander during or between taps.
    static constexpr double allowableMovement = 12;

    gfx::Point location(const View* in) const override;

    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void reset() override;

private:
    void fail();
    // Counts a tap whose touch was cut short by another recogniser's win.
    void countPreemptedTap();

    int tapsRequired_ = 1;
    int touchesRequired_ = 1;
    int tapsDone_ = 0;
    bool awaitingNextTap_ = false;
    double lastTapEnd_ = 0;
    double touchStart_ = 0;
    gfx::Point firstLocation_; // window coordinates
    gfx::Point lastLocation_;  // window coordinates, where the last tap was
    std::size_t maxTouches_ = 0;
    bool failedByMe_ = false;
};

} // namespace lumora::ui
