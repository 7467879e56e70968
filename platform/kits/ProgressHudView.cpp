/*
 * The full-window view behind ProgressHud. It shades the window according to its mask type,
 * swallows touches when the mask blocks them, and centres a card holding a spinner and an optional
 * wrapped status label. configure sets colours, text and mask, then asks for layout and drawing,
 * and layoutSubviews sizes the card from the text. startAnimating and stopAnimating drive a
 * self-rescheduling redraw loop, with a generation counter telling successive loops apart.
 */
#include "kits/ProgressHudView.h"

#include "foundation/DispatchQueue.h"
#include "gfx/GraphicsContext.h"
#include "gfx/Image.h"
#include "kits/SpinnerView.h"
#include "ui/Label.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumora::kits {

namespace {
constexpr double spinnerSide = 40;
constexpr double padding = 18;
constexpr double minimumCardSide = 100;
constexpr double maximumTextWidth = 220;
constexpr double cornerRadius = 14;
constexpr double frameInterval = 1.0 / 30;

bool blocksTouches(ProgressHudMaskType mask) {
    return mask != ProgressHudMaskType::None;
}

const gfx::Image& gradientShade() {
    // Made once: a 64-by-64 picture with zero colour channels whose alpha grows with squared
    // distance from the centre, about 25 in the middle, 93 at an edge's midpoint and 161 near a
    // corner.
    static const gfx::Image shade = [] {
        constexpr int side = 64;
        std::vector<std::uint8_t> rgba(side * side * 4, 0);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                double dx = (x + 0.5) / side * 2 - 1;
                double dy = (y + 0.5) / side * 2 - 1;
                double reach = std::min(1.0, (dx * dx + dy * dy) / 2);
                rgba[static_cast<std::size_t>((y * side + x) * 4 + 3)] =
                    static_cast<std::uint8_t>(255 * (0.1 + 0.55 * reach));
            }
        return gfx::Image::fromStraightPixels(side, side, rgba);
    }();
    return shade;
}
} // namespace

ProgressHudView::ProgressHudView() {
    setAccessibilityIdentifier("progressHud");
    setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    card_ = std::make_shared<ui::View>();
    card_->setAccessibilityIdentifier("progressHud.card");
    card_->editLook([](ui::LayerLook& look) { look.cornerRadius = cornerRadius; });
    spinner_ = std::make_shared<SpinnerView>();
    label_ = std::make_shared<ui::Label>();
    label_->setFont(gfx::Font::system(15));
    label_->setTextAlignment(gfx::TextAlignment::Center);
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    card_->addSubview(spinner_);
    card_->addSubview(label_);
    addSubview(card_);
}

void ProgressHudView::configure(ProgressHudStyle style, ProgressHudAnimationType animation,
                                ProgressHudMaskType mask, std::optional<std::string> status) {
    mask_ = mask;
    status_ = std::move(status);
    bool light = style == ProgressHudStyle::Light;
    gfx::Color foreground = light ? gfx::Color::black() : gfx::Color::white();
    card_->setBackgroundColor(light ? gfx::Color{1, 1, 1, 0.95} : gfx::Color{0, 0, 0, 0.85});
    spinner_->setAnimationType(animation);
    spinner_->setColor(foreground);
    label_->setTextColor(foreground);
    label_->setText(status_.value_or(""));
    // The label hides both when there is no status and when the status is empty, and
    // layoutSubviews reads that to choose its layout.
    label_->setHidden(!status_ || status_->empty());
    setNeedsLayout();
    setNeedsDisplay();
}

void ProgressHudView::startAnimating() {
    // Bumping the generation ends any loop already running, so starting twice leaves a single
    // loop.
    tick(++generation_);
}

void ProgressHudView::stopAnimating() {
    ++generation_;
}

void ProgressHudView::tick(unsigned generation) {
    // A tick from an older generation stops here and ends that loop. Otherwise it redraws the
    // spinner and schedules the next tick about 1/30 second later, holding the view only weakly so
    // that a released view ends the loop.
    if (generation != generation_)
        return;
    spinner_->setNeedsDisplay();
    std::weak_ptr<View> weak = sharedView();
    foundation::DispatchQueue::main().asyncAfter(frameInterval, [weak, generation] {
        if (auto self = std::static_pointer_cast<ProgressHudView>(weak.lock()))
            self->tick(generation);
    });
}

ui::View* ProgressHudView::hitTest(gfx::Point point) {
    // With mask None, touches pass through to whatever lies below.
    if (!blocksTouches(mask_))
        return nullptr;
    // Everything inside the window ends here, the card included.
    return isHidden() || !pointInside(point) ? nullptr : this;
}

void ProgressHudView::layoutSubviews() {
    bool hasText = !label_->isHidden();
    gfx::Size text{0, 0};
    if (hasText)
        text = label_->sizeThatFits({maximumTextWidth, 0});
    // With no text the card is 100 by 100 and the spinner sits 30 from the top. A 150-by-36 status
    // gives a card 186 wide and 18 + 40 + 10 + 36 + 18 = 122 tall, with the label at 68.
    double width = std::max(minimumCardSide, std::max(spinnerSide, text.width) + padding * 2);
    double height = hasText ? padding + spinnerSide + 10 + text.height + padding
                            : std::max(minimumCardSide, spinnerSide + padding * 2);
    gfx::Rect area = bounds();
    card_->setFrame({area.midX() - width / 2, area.midY() - height / 2, width, height});
    double spinnerTop = hasText ? padding : (height - spinnerSide) / 2;
    spinner_->setFrame({(width - spinnerSide) / 2, spinnerTop, spinnerSide, spinnerSide});
    label_->setFrame({padding, spinnerTop + spinnerSide + 10, width - padding * 2, text.height});
}

void ProgressHudView::draw(gfx::GraphicsContext& context, const gfx::Rect&) {
    gfx::Rect area = bounds();
    // Clear draws nothing, like None, but still blocks touches.
    switch (mask_) {
    case ProgressHudMaskType::None:
    case ProgressHudMaskType::Clear:
        return;
    case ProgressHudMaskType::Black:
        context.setFillColor({0, 0, 0, 0.5});
        context.fillRect(area);
        return;
    case ProgressHudMaskType::Gradient:
        // Clear in the middle, darker towards the edges; the small shade
        // picture is smoothed as it is stretched over the window.
        context.drawImage(gradientShade(), area);
        return;
    }
}

} // namespace lumora::kits
