#include "editor/ButtonStrip.h"

#include "foundation/DispatchQueue.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"

#include <utility>

namespace lumora {

namespace {

// Every strip starts 5 points in; its content is only as tall as the
// buttons' y, so a strip scrolls sideways only.
constexpr double stripStartX = 5;
constexpr double contrastFrameWidth = 3;

// The strip lies on a light sheet and holds white and black swatches: the
// chosen one's frame is black on a light colour and white on a dark one.
gfx::Color contrastFrameColor(const ui::View& swatch) {
    gfx::Color color = swatch.backgroundColor().value_or(gfx::Color::white());
    double lightness = 0.299 * color.red + 0.587 * color.green + 0.114 * color.blue;
    return lightness > 0.5 ? gfx::Color::black() : gfx::Color::white();
}

} // namespace

ButtonStrip::ButtonStrip(std::shared_ptr<ui::ScrollView> scrollView, int64_t& counter,
                         Geometry geometry, Mark mark, Scroll scroll, Action action)
    : scrollView_(std::move(scrollView)), counter_(counter), geometry_(geometry), mark_(mark),
      scroll_(scroll), action_(std::move(action)) {}

bool ButtonStrip::attach(const std::shared_ptr<ui::ScrollView>& scrollView, ui::View* container) {
    if (!container || !scrollView)
        return false;
    gfx::Rect area = container->bounds();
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
    auto runningX = std::make_shared<double>(stripStartX);
    std::weak_ptr<char> alive = lifetime_;
    Geometry geometry = geometry_;
    foundation::DispatchQueue::global(foundation::Qos::Utility)
        .async([alive, rowCount, runningX, geometry, maker = std::move(maker)] {
            for (std::size_t row = 0; row < rowCount; ++row)
                foundation::DispatchQueue::main().async([alive, row, runningX, geometry, maker] {
                    if (alive.lock())
                        maker(int64_t(row), *runningX, geometry);
                });
        });
}

std::shared_ptr<ui::Button> ButtonStrip::placeButton(int64_t row, double& runningX,
                                                     const Geometry& geometry) {
    counter_ = row;
    auto button = std::make_shared<ui::Button>(
        gfx::Rect{runningX, geometry.y, geometry.width, geometry.height});
    button->setTag(int(row));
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
    for (const auto& subview : scrollView_->subviews())
        if (auto* button = dynamic_cast<ui::Button*>(subview.get()))
            each(*button);
}

void ButtonStrip::choose(ui::Button& tapped) {
    if (scroll_ == Scroll::CentersChosen)
        centerOn(tapped);
    forEachButton([this](ui::Button& button) { paint(button, false); });
    paint(tapped, true);
}

void ButtonStrip::markWhere(const std::function<bool(const ui::Button&)>& chosen) {
    forEachButton([this, &chosen](ui::Button& button) { paint(button, chosen(button)); });
}

void ButtonStrip::paint(ui::Button& button, bool chosen) const {
    switch (mark_) {
    case Mark::BlackFrame:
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
    case Mark::ContrastFrame:
        button.setBorderColor(chosen ? contrastFrameColor(button) : gfx::Color::clear());
        if (chosen)
            button.setBorderWidth(contrastFrameWidth);
        break;
    }
}

void ButtonStrip::centerOn(const ui::Button& button) {
    gfx::Size size = scrollView_->frame().size;
    gfx::Rect frame = button.frame();
    double x = frame.origin.x - (size.width / 2 - frame.size.width / 2);
    scrollView_->scrollRectToVisible({x, 0, size.width, size.height}, true);
}

} // namespace lumora
