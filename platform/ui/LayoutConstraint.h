#pragma once

#include <memory>

namespace lumora::ui {

class View;

// A small constraint: `first.attribute = second.attribute + constant`, or
// `first.attribute = constant` for a width or height with no second item.
// It moves (or sizes) the view that is not the other's ancestor: a panel
// pinned to its superview's bottom, or the first item of two siblings. The
// view holding it (see View::addConstraint) applies it each time it lays
// out, so a screen changes `constant` and lays out (inside an animation
// block to slide).
class LayoutConstraint {
public:
    enum class Attribute { Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };

    LayoutConstraint(View* first, Attribute firstAttribute, View* second, Attribute secondAttribute,
                     double constant);

    static std::shared_ptr<LayoutConstraint> make(View* first, Attribute firstAttribute,
                                                  View* second, Attribute secondAttribute,
                                                  double constant);
    // `view.bottom = view.superview.bottom + constant`, held by the
    // superview. Positive constants push the view down.
    static std::shared_ptr<LayoutConstraint> pinBottom(View& view, double constant);

    double constant() const { return constant_; }
    // Marks the holder for layout; the change shows on layoutIfNeeded.
    void setConstant(double constant);
    bool isActive() const { return active_; }
    void setActive(bool active);

    View* firstItem() const { return first_; }
    View* secondItem() const { return second_; }

    // Moves or sizes the constrained view.
    void apply();

private:
    friend class View;

    View* first_;
    Attribute firstAttribute_;
    View* second_;
    Attribute secondAttribute_;
    double constant_;
    bool active_ = true;
    View* holder_ = nullptr;
};

} // namespace lumora::ui
