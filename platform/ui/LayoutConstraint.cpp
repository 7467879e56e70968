/*
 * Solves one constraint at a time by reading an edge, centre or size of a view and moving or
 * resizing the constrained view to match. Edges and centres move the view through its centre,
 * keeping its size; width and height change the frame size from its origin. apply relates a view
 * to its direct superview or to a sibling, and does nothing for unrelated views.
 */
#include "ui/LayoutConstraint.h"

#include "ui/View.h"

namespace lumora::ui {

using Attribute = LayoutConstraint::Attribute;

LayoutConstraint::LayoutConstraint(View* first, Attribute firstAttribute, View* second,
                                   Attribute secondAttribute, double constant)
    : first_(first), firstAttribute_(firstAttribute), second_(second),
      secondAttribute_(secondAttribute), constant_(constant) {}

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(View* first, Attribute firstAttribute,
                                                         View* second, Attribute secondAttribute,
                                                         double constant) {
    return std::make_shared<LayoutConstraint>(first, firstAttribute, second, secondAttribute,
                                              constant);
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::pinBottom(View& view, double constant) {
    // With no superview the constraint is still returned but no view holds it.
    auto constraint = make(&view, Attribute::Bottom, view.superview(), Attribute::Bottom, constant);
    if (view.superview())
        view.superview()->addConstraint(constraint);
    return constraint;
}

void LayoutConstraint::setConstant(double constant) {
    constant_ = constant;
    // Only a held constraint marks a view for layout.
    if (holder_)
        holder_->setNeedsLayout();
}

void LayoutConstraint::setActive(bool active) {
    active_ = active;
    if (holder_)
        holder_->setNeedsLayout();
}

// The value of an attribute of `view` in the coordinates of `space`: the
// view's own bounds when it is `space`, else its frame (its superview's
// coordinates, which is `space` for the views we relate).
static double valueOf(const View& view, Attribute attribute, const View* space) {
    gfx::Rect r = &view == space ? view.bounds() : view.frame();
    switch (attribute) {
    case Attribute::Top:
        return r.minY();
    case Attribute::Bottom:
        return r.maxY();
    case Attribute::Leading:
        return r.minX();
    case Attribute::Trailing:
        return r.maxX();
    case Attribute::Width:
        return r.width();
    case Attribute::Height:
        return r.height();
    case Attribute::CenterX:
        return r.midX();
    case Attribute::CenterY:
        return r.midY();
    }
    return 0;
}

// Moves `view` (in its superview's space) so `attribute` takes `target`.
static void setValue(View& view, Attribute attribute, double target) {
    gfx::Rect f = view.frame();
    // A null space makes valueOf read the frame, the superview's coordinates that setCenter and
    // setFrame work in.
    double current = valueOf(view, attribute, nullptr);
    double delta = target - current;
    switch (attribute) {
    case Attribute::Top:
    case Attribute::Bottom:
    case Attribute::CenterY:
        // Moving the centre by the edge's shift moves every edge by the same delta: bottom at 500
        // and target 620 give delta 120, so the view slides down 120 with its height unchanged.
        view.setCenter({view.center().x, view.center().y + delta});
        break;
    case Attribute::Leading:
    case Attribute::Trailing:
    case Attribute::CenterX:
        view.setCenter({view.center().x + delta, view.center().y});
        break;
    case Attribute::Width:
        view.setFrame({f.x(), f.y(), target, f.height()});
        break;
    case Attribute::Height:
        view.setFrame({f.x(), f.y(), f.width(), target});
        break;
    }
}

void LayoutConstraint::apply() {
    if (!active_ || !first_)
        return;
    if (!second_) {
        // With no second item the constant is the target itself.
        setValue(*first_, firstAttribute_, constant_);
        return;
    }
    // first.a = second.b + c. When `first` is the ancestor, solve for
    // second: second.b = first.a - c.
    if (second_->superview() != first_ && first_->superview() != second_ &&
        first_->superview() != second_->superview())
        return;
    // Worked example: pinBottom(view, 20) in a superview whose bounds run 0 to 600 vertically. The
    // child is first, so space is the superview, the target is 600 + 20 = 620, and the child's
    // bottom moves to 620, below the visible area.
    bool firstIsAncestor = second_->superview() == first_;
    View* space = firstIsAncestor ? first_ : first_->superview();
    if (firstIsAncestor) {
        double target = valueOf(*first_, firstAttribute_, space) - constant_;
        setValue(*second_, secondAttribute_, target);
    } else {
        double target = valueOf(*second_, secondAttribute_, space) + constant_;
        setValue(*first_, firstAttribute_, target);
    }
}

} // namespace lumora::ui
