/*
 * Makes and manages a sideways row of buttons inside an owner's scroll view. load queues one
 * main-queue maker per row. Each maker calls placeButton, which places a button at the shared
 * running x and widens the content. A tap reaches the owner's action, and choose or markWhere then
 * repaints every button in the strip's Mark style. The owner keeps the scroll view and the
 * counter; the strip writes the last placed row into that counter.
 */
#include "editor/ButtonStrip.h"

#include "foundation/DispatchQueue.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"

#include <algorithm>
#include <utility>

namespace lumora {

namespace {

// Every strip starts 5 points in; its content is only as tall as the
// buttons' y, so a strip scrolls sideways only.
constexpr double stripStartX = 5;
// Width of each of the two rings, so the inner one sits inset by exactly this much.
constexpr double ringWidth = 2;
// Tags the inner ring so later paints find it, adding it only once and removing it on unmark.
constexpr const char* innerRingId = "strip.innerRing";

// A single frame cannot show on every swatch of a strip that lies on a
// light sheet: a white one melts into the sheet around a dark swatch and a
// black one into a dark swatch. Two rings, dark outside and white inside,
// always have one that stands out from what lies next to it.
void setDoubleRing(ui::Button& button, bool chosen) {
    button.setBorderColor(chosen ? gfx::Color::black() : gfx::Color::clear());
    if (chosen)
        button.setBorderWidth(ringWidth);
    ui::View* inner = button.viewWithAccessibilityIdentifier(innerRingId);
    if (!chosen) {
        if (inner)
            inner->removeFromSuperview();
        return;
    }
    // Already ringed, so a repeated paint adds no second ring.
    if (inner)
        return;
    gfx::Rect bounds = button.bounds();
    auto ring = std::make_shared<ui::View>(gfx::Rect{
        ringWidth, ringWidth, bounds.width() - 2 * ringWidth, bounds.height() - 2 * ringWidth});
    ring->setAccessibilityIdentifier(innerRingId);
    ring->setBackgroundColor(gfx::Color::clear());
    ring->setBorderColor(gfx::Color::white());
    ring->setBorderWidth(ringWidth);
    // Follows the button's rounding inside the outer ring: a 10-point radius gives 8, and a radius
    // under 2 clamps to 0.
    ring->setCornerRadius(std::max(0.0, button.layerLook().cornerRadius - ringWidth));
    // Lets taps on the ring reach the button under it.
    ring->setUserInteractionEnabled(false);
    button.addSubview(ring);
}

} // namespace

// counter is held by reference, so the owner's counter must outlive the strip.
ButtonStrip::ButtonStrip(std::shared_ptr<ui::ScrollView> scrollView, int64_t& counter,
                         Geometry geometry, Mark mark, Scroll scroll, Action action)
    : scrollView_(std::move(scrollView)), counter_(counter), geometry_(geometry), mark_(mark),
      scroll_(scroll), action_(std::move(action)) {}

bool ButtonStrip::attach(const std::shared_ptr<ui::ScrollView>& scrollView, ui::View* container) {
    if (!container || !scrollView)
        return false;
    gfx::Rect area = container->bounds();
    // Fills the container from its origin; the autoresizing mask keeps it filling as the container
    // resizes.
    scrollView->setFrame({0, 0, area.width(), area.height()});
    scrollView->setScrollEnabled(true);
    scrollView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    scrollView->setPagingEnabled(false);
    scrollView->setShowsHorizontalScrollIndicator(false);
    scrollView->setShowsVerticalScrollIndicator(false);
    container->addSubview(scrollView);
    return true;
}

void ButtonStrip::load(std::size_t rowCount, RowMaker maker) const {
    // One x shared by every queued maker, so each button starts where the previous one left off.
    auto runningX = std::make_shared<double>(stripStartX);
    std::weak_ptr<char> alive = lifetime_;
    Geometry geometry = geometry_;
    foundation::DispatchQueue::global(foundation::Qos::Utility)
        .async([alive, rowCount, runningX, geometry, maker = std::move(maker)] {
            for (std::size_t row = 0; row < rowCount; ++row)
                foundation::DispatchQueue::main().async([alive, row, runningX, geometry, maker] {
                    // The lock fails once the strip and its lifetime_ are gone, so a late maker
                    // does nothing.
                    if (alive.lock())
                        maker(int64_t(row), *runningX, geometry);
                });
        });
}

std::shared_ptr<ui::Button> ButtonStrip::placeButton(int64_t row, double& runningX,
                                                     const Geometry& geometry) {
    // Content width follows the last row placed: width 60 and gap 10 at row 2 give (60 + 10) × 3 =
    // 210.
    counter_ = row;
    auto button = std::make_shared<ui::Button>(
        gfx::Rect{runningX, geometry.y, geometry.width, geometry.height});
    button->setTag(int(row));
    // Copies the action into the button, so the handler does not refer back to the strip.
    button->addTarget(ui::ControlEvent::TouchUpInside, [action = action_](ui::Control& sender) {
        action(static_cast<ui::Button*>(&sender));
    });
    button->setCornerRadius(geometry.cornerRadius);
    button->setClipsToBounds(true);
    scrollView_->addSubview(button);
    runningX += geometry.width + geometry.gap;
    scrollView_->setContentSize(
        {(geometry.width + geometry.gap) * double(counter_ + 1), geometry.y});
    return button;
}

template <typename Each> void ButtonStrip::forEachButton(Each each) {
    // Visits only direct subviews that are buttons; other views in the scroll view are skipped.
    for (const auto& subview : scrollView_->subviews())
        if (auto* button = dynamic_cast<ui::Button*>(subview.get()))
            each(*button);
}

void ButtonStrip::choose(ui::Button& tapped) {
    if (scroll_ == Scroll::CentersChosen)
        centerOn(tapped);
    // Clears every button, the tapped one included, then marks the tapped one, so exactly one
    // button ends up marked.
    forEachButton([this](ui::Button& button) { paint(button, false); });
    paint(tapped, true);
}

void ButtonStrip::markWhere(const std::function<bool(const ui::Button&)>& chosen) {
    forEachButton([this, &chosen](ui::Button& button) { paint(button, chosen(button)); });
}

void ButtonStrip::paint(ui::Button& button, bool chosen) const {
    switch (mark_) {
    case Mark::BlackFrame:
        // A cleared button keeps its border width; only the colour turns clear.
        button.setBorderColor(chosen ? gfx::Color::black() : gfx::Color::clear());
        if (chosen)
            button.setBorderWidth(1);
        break;
    case Mark::BlackFrameUnframingOthers:
        button.setBorderWidth(chosen ? 1 : 0);
        button.setBorderColor(chosen ? gfx::Color::black() : gfx::Color::clear());
        break;
    case Mark::Inverted:
        button.setBackgroundColor(chosen ? gfx::Color::black() : gfx::Color::clear());
        button.setTitleColor(chosen ? gfx::Color::white() : gfx::Color::black(),
                             ui::ControlStateNormal);
        break;
    case Mark::DoubleRing:
        setDoubleRing(button, chosen);
        break;
    }
}

void ButtonStrip::centerOn(const ui::Button& button) {
    gfx::Size size = scrollView_->frame().size;
    gfx::Rect frame = button.frame();
    // Scroll view 320 wide, button at x 400 and 60 wide: x = 400 − (160 − 30) = 270, a rect
    // centred on the button's middle at 430.
    double x = frame.origin.x - (size.width / 2 - frame.size.width / 2);
    scrollView_->scrollRectToVisible({x, 0, size.width, size.height}, true);
}

} // namespace lumora
