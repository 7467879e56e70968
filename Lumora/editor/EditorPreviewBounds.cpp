#include "editor/BackplayViewController.h"
#include "editor/EditorLayout.h"
#include "player/PlayerView.h"
#include "ui/Button.h"
#include "ui/Slider.h"
#include "ui/View.h"

#include <algorithm>

namespace lumora {

namespace {

// How far a control's centre must stay inside the free area.
constexpr double controlMargin = 22;

// The smallest move that brings [low, high] inside [minimum, maximum]; a
// span wider than the room is centred in it.
double shiftInto(double low, double high, double minimum, double maximum) {
    if (high - low > maximum - minimum)
        return (minimum + maximum) / 2 - (low + high) / 2;
    if (low < minimum)
        return minimum - low;
    if (high > maximum)
        return maximum - high;
    return 0;
}

} // namespace

// The preview may be dragged, scaled and turned, but its play button and
// scrubber must stay between the top bar and the tool bar's sheet, or the
// user could never reach them again.
void BackplayViewController::keepPreviewControlsOnScreen() {
    ui::View* root = view();
    if (!root || !playerView || !vcPlayer || !footerView)
        return;
    // The play button's centre and the scrubber's start: close together, so
    // both fit on screen however far the preview is scaled.
    std::vector<gfx::Point> centers;
    if (ui::View* button = vcPlayer->playPauseButton())
        centers.push_back(button->convertPointTo(button->bounds().center(), root));
    if (ui::View* scrubber = vcPlayer->scrubber())
        centers.push_back(
            scrubber->convertPointTo({controlMargin, scrubber->bounds().midY()}, root));
    if (centers.empty())
        return;
    auto [minX, maxX] = std::minmax_element(centers.begin(), centers.end(),
                                            [](auto a, auto b) { return a.x < b.x; });
    auto [minY, maxY] = std::minmax_element(centers.begin(), centers.end(),
                                            [](auto a, auto b) { return a.y < b.y; });
    gfx::Rect area = root->bounds();
    double top = EditorLayout::topBarHeight + controlMargin;
    double bottom = footerView->frame().origin.y - controlMargin;
    double dx = shiftInto(minX->x, maxX->x, area.origin.x + controlMargin,
                          area.origin.x + area.width() - controlMargin);
    double dy = shiftInto(minY->y, maxY->y, top, bottom);
    if (dx == 0 && dy == 0)
        return;
    gfx::Point center = playerView->center();
    playerView->setCenter({center.x + dx, center.y + dy});
}

} // namespace lumora
