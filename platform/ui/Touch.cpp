/*
 * Converts a touch's stored window positions into a given view's coordinates; a null view gets
 * them unchanged.
 */
#include "ui/Touch.h"

#include "ui/View.h"

namespace lumora::ui {

gfx::Point Touch::location(const View* in) const {
    return in ? in->convertPointFrom(windowLocation, nullptr) : windowLocation;
}

gfx::Point Touch::previousLocation(const View* in) const {
    return in ? in->convertPointFrom(previousWindowLocation, nullptr) : previousWindowLocation;
}

} // namespace lumora::ui
