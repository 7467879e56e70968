/*
 * Keeps a float range and a value inside it, places the thumb by mapping the value linearly across
 * the bounds less the thumb's width, and paints a two-tint track split at the thumb's centre. A
 * drag starts only when beginTracking accepts a touch, recording its x, the value and its
 * identifier; continueTracking, endTracking and gestureRecognizerShouldBegin all work from those
 * three.
 */
#include "ui/Slider.h"

#include "gfx/GraphicsContext.h"
#include "ui/PanGestureRecognizer.h"

#include <algorithm>

namespace lumora::ui {

namespace {
constexpr double kDefaultThumb = 28;
constexpr double kTrackHeight = 4;
// The thumb takes touches a little beyond its picture, for fingers and mice alike.
constexpr double kThumbSlop = 10;
} // namespace

Slider::Slider() = default;

Slider::Slider(const gfx::Rect& frame) : Control(frame) {}

void Slider::setMinimumValue(float minimum) {
    minimum_ = minimum;
    // Pulling the maximum up first keeps minimum_ no greater than maximum_, which std::clamp on
    // the next line requires; setMaximumValue mirrors this.
    maximum_ = std::max(maximum_, minimum_);
    value_ = std::clamp(value_, minimum_, maximum_);
    setNeedsDisplay();
}

void Slider::setMaximumValue(float maximum) {
    maximum_ = maximum;
    minimum_ = std::min(minimum_, maximum_);
    value_ = std::clamp(value_, minimum_, maximum_);
    setNeedsDisplay();
}

void Slider::setValue(float value) {
    value_ = std::clamp(value, minimum_, maximum_);
    setNeedsDisplay();
}

void Slider::setThumbImage(std::optional<gfx::Image> image, std::uint32_t state) {
    // An empty optional removes the state's entry, so that state falls back to the normal state's
    // image.
    if (image)
        thumbImages_[state] = *image;
    else
        thumbImages_.erase(state);
    setNeedsDisplay();
}

std::optional<gfx::Image> Slider::thumbImage(std::uint32_t state) const {
    auto it = thumbImages_.find(state);
    if (it == thumbImages_.end())
        it = thumbImages_.find(ControlStateNormal);
    if (it == thumbImages_.end())
        return std::nullopt;
    return it->second;
}

void Slider::setMinimumTrackTintColor(gfx::Color c) {
    minimumTrackTint_ = c;
    setNeedsDisplay();
}

void Slider::setMaximumTrackTintColor(gfx::Color c) {
    maximumTrackTint_ = c;
    setNeedsDisplay();
}

gfx::Size Slider::thumbSize() const {
    if (auto image = currentThumbImage(); image && !image->isEmpty())
        return image->size();
    return {kDefaultThumb, kDefaultThumb};
}

gfx::Rect Slider::trackRect() const {
    gfx::Rect b = bounds();
    return {b.x(), b.midY() - kTrackHeight / 2, b.width(), kTrackHeight};
}

gfx::Rect Slider::thumbRect() const {
    gfx::Rect b = bounds();
    gfx::Size t = thumbSize();
    double span = static_cast<double>(maximum_) - minimum_;
    // An empty range puts the thumb at the leading edge. Example: bounds 200 wide at x 0, thumb
    // 28, range 0 to 1, value 0.5 gives x = 172 × 0.5 = 86.
    double fraction = span > 0 ? (static_cast<double>(value_) - minimum_) / span : 0;
    double x = b.x() + (b.width() - t.width) * fraction;
    return {x, b.midY() - t.height / 2, t.width, t.height};
}

bool Slider::beginTracking(const Touch& touch, const Event&) {
    gfx::Point p = touch.location(this);
    // Only a touch on the thumb or within ten points of it starts a drag, so a touch elsewhere on
    // the track does not make the value jump.
    if (!thumbRect().insetBy(-kThumbSlop, -kThumbSlop).contains(p))
        return false;
    dragStartX_ = p.x;
    dragStartValue_ = value_;
    thumbTouch_ = touch.identifier;
    setNeedsDisplay();
    return true;
}

bool Slider::gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const {
    // Another view's one-finger pan is refused only while tracking and only when its finger is the
    // one holding the thumb.
    if (recognizer.view() == this || !isTracking() || recognizer.numberOfTouches() != 1 ||
        !dynamic_cast<const PanGestureRecognizer*>(&recognizer))
        return true;
    return recognizer.trackedTouches().front().identifier != thumbTouch_;
}

bool Slider::continueTracking(const Touch& touch, const Event&) {
    double travel = bounds().width() - thumbSize().width;
    // A thumb as wide as the slider leaves no travel; returning here avoids dividing by zero and
    // keeps the drag alive.
    if (travel <= 0)
        return true;
    double dx = touch.location(this).x - dragStartX_;
    double span = static_cast<double>(maximum_) - minimum_;
    float before = value_;
    // Recomputed from the drag's start, not added to, so clamping at an end leaves no drift.
    // Example: width 228, thumb 28, range 0 to 1, start 0.5, finger 50 right gives 0.5 + 50 / 200
    // = 0.75.
    setValue(static_cast<float>(dragStartValue_ + dx * span / travel));
    // A drag pinned at an end sends nothing.
    if (continuous_ && value_ != before)
        sendActions(ControlEvent::ValueChanged);
    return true;
}

void Slider::endTracking(const Touch* touch, const Event& event) {
    if (touch)
        continueTracking(*touch, event);
    // A non-continuous slider sends one event, only if the value differs from the drag's start.
    if (!continuous_ && value_ != dragStartValue_)
        sendActions(ControlEvent::ValueChanged);
    setNeedsDisplay();
}

gfx::Size Slider::sizeThatFits(gfx::Size size) const {
    return {size.width > 0 ? size.width : 120, std::max(thumbSize().height, 31.0)};
}

void Slider::draw(gfx::GraphicsContext& context, const gfx::Rect&) {
    gfx::Rect track = trackRect();
    gfx::Rect thumb = thumbRect();
    double split = thumb.midX();
    double radius = track.height() / 2;

    context.setFillColor(maximumTrackTint_);
    context.fillRoundedRect(track, radius);
    context.save();
    // The clip covers the track left of the thumb's centre, a point taller on each side; refilling
    // the same rounded track inside it keeps the rounded leading cap and cuts flat at the thumb.
    context.clip({track.x(), track.y() - 1, split - track.x(), track.height() + 2});
    context.setFillColor(minimumTrackTint_);
    context.fillRoundedRect(track, radius);
    context.restore();

    if (auto image = currentThumbImage(); image && !image->isEmpty()) {
        context.drawImage(*image, thumb);
        return;
    }
    // The default thumb: a white disc with a soft edge, a touch darker while held.
    context.setFillColor(gfx::Color::black().withAlpha(0.08));
    context.fillEllipse(thumb.offsetBy(0, 1.5));
    context.setFillColor(gfx::Color::black().withAlpha(0.06));
    context.fillEllipse(thumb.insetBy(-0.5, -0.5));
    context.setFillColor(isHighlighted() && isTracking() ? gfx::Color::rgb(242, 242, 242)
                                                         : gfx::Color::white());
    context.fillEllipse(thumb.insetBy(0.5, 0.5));
}

} // namespace lumora::ui
