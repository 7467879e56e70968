#pragma once

#include "ui/GestureRecognizer.h"

namespace lumora::ui {

// Begins once the finger has moved `minimumDistance` from where it landed.
// The translation is the finger's travel since it landed (or since the last
// setTranslation), expressed in a view's coordinates: a view scaled by two
// sees half the travel.
class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double minimumDistance = 10;

    // `in` null gives window coordinates.
    gfx::Point translation(const View* in) const;
    void setTranslation(gfx::Point translation, const View* in);
    // While the pan begins or changes, moves the recogniser's view by the
    // translation in `in`'s coordinates and measures the next move from
    // there: what a drag that moves a view does.
    void moveViewByTranslation(const View* in);
    // Points per second in `in`'s coordinates, from the last two moves.
    gfx::Point velocity(const View* in) const;

    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void reset() override;

    bool acceptsSynthetic(SyntheticGesture kind) const override {
        return kind == SyntheticGesture::Pan;
    }
    // Adds `translation` (in the recogniser's view's coordinates) to the
    // translation and moves to `state`.
    void applySynthetic(SyntheticGesture kind, State state, double value,
                        gfx::Point translation) override;

private:
    gfx::Point centroid() const;

    gfx::Point origin_;  // window point the translation is measured from
    gfx::Point current_; // window point of the fingers now
    gfx::Point windowVelocity_;
    double lastMoveTime_ = 0;
};

// Turns a vector between the window's coordinates and a view's: the
// view's scale and rotation apply, its position does not.
gfx::Point vectorFromWindow(gfx::Point vector, const View* to);
gfx::Point vectorToWindow(gfx::Point vector, const View* from);

} // namespace lumora::ui
