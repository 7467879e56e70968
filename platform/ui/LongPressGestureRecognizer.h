#pragma once

#include "ui/GestureRecognizer.h"

#include <cstdint>

namespace lumora::ui {

// Begins once a finger has stayed down, within `allowableMovement` of where
// it landed, for `minimumPressDuration` seconds of the foundation clock (so a
// test advances the run loop instead of waiting). Moves then report changed,
// lifting the finger ends it.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }

    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void reset() override;

private:
    void pressHeld(std::uint64_t generation);

    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10;
    gfx::Point start_; // window coordinates
    // Bumped on every reset so a timer from an earlier press does nothing.
    std::uint64_t generation_ = 0;
};

} // namespace lumora::ui
