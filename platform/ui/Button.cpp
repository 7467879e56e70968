/*
 * Builds a button from three subviews: an image view, a title label and a touch-glow view kept on
 * top. Image, background image, title and title colour are kept in maps keyed by control state,
 * and lookup resolves a state through its fallback chain. Each setter stores its value and then
 * calls refreshParts, which pushes the resolved values for the current state into the subviews and
 * requests layout. stateDidChange does the same when the state changes. layoutSubviews centres the
 * image and title as one pair, and draw paints only the background image.
 */
#include "ui/Button.h"

#include "gfx/GraphicsContext.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <algorithm>

namespace lumora::ui {

namespace {

// The glow is at most 44 square, and smaller when the button is.
constexpr double kGlowSize = 44;

// The touch glow: concentric discs fading out, drawn above the content.
class TouchGlowView : public View {
public:
    TouchGlowView() {
        // The glow takes no touches, so presses reach the button beneath it, and it stays hidden
        // until refreshParts shows it.
        setUserInteractionEnabled(false);
        setHidden(true);
    }
    void draw(gfx::GraphicsContext& context, const gfx::Rect&) override {
        gfx::Rect b = bounds();
        constexpr int rings = 16;
        for (int ring = 0; ring < rings; ++ring) {
            // Each ring shrinks the disc by width / 34 on every side; at width 44, ring 15 is
            // inset about 19.4, leaving a disc about 5.2 across. The 16 faint discs pile up, so
            // the middle is brightest.
            double inset = ring * b.width() / (2.0 * rings + 2);
            context.setFillColor(gfx::Color::white().withAlpha(0.06));
            context.fillEllipse(b.insetBy(inset, inset));
        }
    }
};

} // namespace

Button::Button() : Button(gfx::Rect{}) {}

Button::Button(const gfx::Rect& frame) : Control(frame) {
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::AspectFit);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(gfx::Font::system(15));
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setTextColor(gfx::Color::white());
    titleLabel_->setLineBreakMode(gfx::LineBreakMode::TruncateMiddle);
    glow_ = std::make_shared<TouchGlowView>();
    addSubview(imageView_);
    addSubview(titleLabel_);
    addSubview(glow_);
    // Running refreshParts once at construction makes the label and glow match the initial state
    // before any setter is called.
    refreshParts();
}

template <typename T>
std::optional<T> Button::lookup(const std::map<std::uint32_t, T>& values, std::uint32_t state) {
    // The exact state is tried first, then selected, highlighted and disabled when those bits are
    // set, then normal. An unset bit repeats the exact state and costs one extra lookup. For
    // highlighted|selected, the order is the combination, then selected, then highlighted, then
    // normal.
    std::uint32_t order[] = {state, (state & ControlStateSelected) ? ControlStateSelected : state,
                             (state & ControlStateHighlighted) ? ControlStateHighlighted : state,
                             (state & ControlStateDisabled) ? ControlStateDisabled : state,
                             ControlStateNormal};
    for (std::uint32_t s : order) {
        auto it = values.find(s);
        if (it != values.end())
            return it->second;
    }
    return std::nullopt;
}

template <typename T>
static void store(std::map<std::uint32_t, T>& values, std::optional<T> value, std::uint32_t state) {
    if (value)
        values[state] = std::move(*value);
    else
        values.erase(state);
}

void Button::setImage(std::optional<gfx::Image> image, std::uint32_t state) {
    store(images_, std::move(image), state);
    refreshParts();
}

std::optional<gfx::Image> Button::image(std::uint32_t state) const {
    return lookup(images_, state);
}

void Button::setBackgroundImage(std::optional<gfx::Image> image, std::uint32_t state) {
    store(backgroundImages_, std::move(image), state);
    setNeedsDisplay();
}

std::optional<gfx::Image> Button::backgroundImage(std::uint32_t state) const {
    return lookup(backgroundImages_, state);
}

void Button::setTitle(std::optional<std::string> title, std::uint32_t state) {
    store(titles_, std::move(title), state);
    refreshParts();
}

std::optional<std::string> Button::title(std::uint32_t state) const {
    return lookup(titles_, state);
}

void Button::setTitleColor(std::optional<gfx::Color> color, std::uint32_t state) {
    store(titleColors_, color, state);
    refreshParts();
}

gfx::Color Button::titleColor(std::uint32_t state) const {
    // With no colour set for the state or any of its fallbacks, the title is white.
    return lookup(titleColors_, state).value_or(gfx::Color::white());
}

void Button::setShowsTouchWhenHighlighted(bool shows) {
    showsTouch_ = shows;
    refreshParts();
}

void Button::stateDidChange() {
    refreshParts();
    setNeedsDisplay();
}

void Button::refreshParts() {
    std::uint32_t s = state();
    imageView_->setImage(image(s));
    // Pressed without a picture of its own for that: dim the normal one.
    bool ownPressedImage = images_.contains(s) && s != ControlStateNormal;
    imageView_->setAlpha(isHighlighted() && !ownPressedImage ? 0.7 : 1.0);
    titleLabel_->setText(title(s).value_or(""));
    titleLabel_->setTextColor(titleColor(s));
    // The glow shows only while the button is highlighted and the option is on.
    glow_->setHidden(!(showsTouch_ && isHighlighted()));
    setNeedsLayout();
}

void Button::layoutSubviews() {
    gfx::Rect b = bounds();
    gfx::Size imageSize;
    if (auto img = imageView_->image(); img && !img->isEmpty()) {
        imageSize = img->size();
        // A picture larger than the button is brought within it on each axis;
        // the image view's content mode decides how it fills that box.
        imageSize.width = std::min(imageSize.width, b.width());
        imageSize.height = std::min(imageSize.height, b.height());
    }
    gfx::Size titleSize;
    if (!titleLabel_->text().empty()) {
        titleSize = titleLabel_->sizeThatFits({0, 0});
        // The title gets only the width left beside the image; max keeps that width from going
        // negative when the image fills the button.
        titleSize.width = std::min(titleSize.width, std::max(0.0, b.width() - imageSize.width));
        titleSize.height = std::min(titleSize.height, b.height());
    }
    // The image and title are centred as one pair. For a 100-wide button with a 20-wide image and
    // a 40-wide title, x = 50 - 30 = 20: the image starts at 20 and the title at 40.
    double x = b.midX() - (imageSize.width + titleSize.width) / 2;
    imageView_->setFrame({x, b.midY() - imageSize.height / 2, imageSize.width, imageSize.height});
    titleLabel_->setFrame(
        {x + imageSize.width, b.midY() - titleSize.height / 2, titleSize.width, titleSize.height});
    double glow = std::min({kGlowSize, b.width(), b.height()});
    glow_->setFrame({b.midX() - glow / 2, b.midY() - glow / 2, glow, glow});
    // The glow is brought forward again on every layout, so it stays above subviews added after
    // construction.
    bringSubviewToFront(glow_.get());
}

// The proposed size is ignored. The result uses unclamped natural sizes, with the image and title
// side by side, and is widened or heightened to the current background image if that is larger.
gfx::Size Button::sizeThatFits(gfx::Size) const {
    gfx::Size imageSize;
    if (auto img = currentImage())
        imageSize = img->size();
    gfx::Size titleSize =
        titleLabel_->text().empty() ? gfx::Size{} : titleLabel_->sizeThatFits({0, 0});
    gfx::Size size{imageSize.width + titleSize.width, std::max(imageSize.height, titleSize.height)};
    if (auto bg = currentBackgroundImage()) {
        size.width = std::max(size.width, bg->size().width);
        size.height = std::max(size.height, bg->size().height);
    }
    return size;
}

void Button::draw(gfx::GraphicsContext& context, const gfx::Rect&) {
    auto background = currentBackgroundImage();
    // With no background picture nothing is drawn here; the image and title subviews draw
    // themselves.
    if (!background || background->isEmpty())
        return;
    gfx::Rect b = bounds();
    ContentMode mode = contentMode();
    // Only the aspect modes change how a background picture is placed; every
    // other mode stretches it over the button.
    gfx::Rect target = (mode == ContentMode::AspectFit || mode == ContentMode::AspectFill)
                           ? contentRect(mode, background->size(), b)
                           : b;
    context.save();
    // The clip matters for AspectFill, whose target rect can extend past the button.
    context.clip(b);
    context.drawImage(*background, target);
    context.restore();
}

} // namespace lumora::ui
