/*
 * Layers a thumbnail, a play mark and a length label in the cell's content view. The setters only
 * change what those subviews show or hide; prepareForReuse resets all three so a recycled cell
 * carries nothing from its last item, and layoutSubviews places them against the content bounds on
 * each pass.
 */
#include "kits/ImagePickerCell.h"

#include "gfx/GraphicsContext.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <cmath>
#include <cstdio>

namespace lumora::kits {

namespace {

// A white play triangle on a dark round patch.
class PlayMarkView : public ui::View {
public:
    // Taps pass through the mark to the cell.
    PlayMarkView() { setUserInteractionEnabled(false); }
    // A translucent dark ellipse fills the bounds, then a triangle is drawn at fixed fractions of
    // the width and height so it scales with the mark.
    void draw(gfx::GraphicsContext& context, const gfx::Rect&) override {
        gfx::Rect box = bounds();
        context.setFillColor({0, 0, 0, 0.45});
        context.fillEllipse(box);
        double w = box.size.width;
        double h = box.size.height;
        context.setFillColor(gfx::Color::white());
        context.fillPolygon({{w * 0.38, h * 0.28}, {w * 0.74, h * 0.5}, {w * 0.38, h * 0.72}});
    }
};

constexpr double markSide = 22;
constexpr double durationHeight = 18;
constexpr double inset = 4;

} // namespace

ImagePickerCell::ImagePickerCell() {
    imageView_ = std::make_shared<ui::ImageView>();
    // Aspect fill with clipping crops the part of a picture that overflows the square.
    imageView_->setContentMode(ui::ContentMode::AspectFill);
    imageView_->setClipsToBounds(true);
    imageView_->setBackgroundColor(gfx::Color{0.85, 0.85, 0.87, 1});
    videoMark_ = std::make_shared<PlayMarkView>();
    videoMark_->setHidden(true);
    durationLabel_ = std::make_shared<ui::Label>();
    durationLabel_->setFont(gfx::Font::system(12));
    durationLabel_->setTextColor(gfx::Color::white());
    durationLabel_->setTextAlignment(gfx::TextAlignment::Right);
    // Readable over light pictures too.
    durationLabel_->setShadowColor(gfx::Color::black());
    durationLabel_->setShadowOpacity(0.6);
    durationLabel_->setShadowRadius(2);
    durationLabel_->setShadowOffset({0, 0});
    durationLabel_->setUserInteractionEnabled(false);
    durationLabel_->setHidden(true);
    contentView()->addSubview(imageView_);
    contentView()->addSubview(videoMark_);
    contentView()->addSubview(durationLabel_);
}

void ImagePickerCell::setThumbnail(std::optional<gfx::Image> thumbnail) {
    imageView_->setImage(std::move(thumbnail));
}

const std::optional<gfx::Image>& ImagePickerCell::thumbnail() const {
    return imageView_->image();
}

void ImagePickerCell::setShowsVideoMark(bool shows) {
    videoMark_->setHidden(!shows);
}

void ImagePickerCell::setDuration(std::optional<double> seconds) {
    // Only a finite, non-negative length is shown; none, NaN, infinity or a negative value clears
    // the text and hides the label.
    bool shows = seconds && std::isfinite(*seconds) && *seconds >= 0;
    durationLabel_->setText(shows ? formatDuration(*seconds) : "");
    durationLabel_->setHidden(!shows);
}

std::string ImagePickerCell::durationText() const {
    return durationLabel_->isHidden() ? std::string() : durationLabel_->text();
}

std::string ImagePickerCell::formatDuration(double seconds) {
    // Rounds to whole seconds: 3723.4 gives 3723, so 1 hour, 2 minutes, 3 seconds, "1:02:03"; 7.5
    // rounds away from zero to 8, "0:08"; a negative value is clamped to "0:00".
    long total = std::lround(std::max(0.0, seconds));
    long hours = total / 3600;
    long minutes = total / 60 % 60;
    long rest = total % 60;
    // Thirty-two bytes hold the widest long hours value plus ":mm:ss" and the terminator.
    char text[32];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", hours, minutes, rest);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", minutes, rest);
    return text;
}

void ImagePickerCell::prepareForReuse() {
    // All three setters' effects are undone, so reuse shows an empty grey cell.
    imageView_->setImage(std::nullopt);
    videoMark_->setHidden(true);
    setDuration(std::nullopt);
}

void ImagePickerCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    gfx::Rect area = contentView()->bounds();
    imageView_->setFrame(area);
    // The mark sits bottom left so the length can take the bottom right.
    videoMark_->setFrame({area.minX() + inset, area.maxY() - markSide - inset, markSide, markSide});
    // For a 90-point-wide cell the label starts 30 in (mark 22 plus two insets) and is 90 − 22 −
    // 12 = 56 wide, ending one inset from the right; max keeps the width at zero for cells under
    // 34 points.
    durationLabel_->setFrame(
        {area.minX() + markSide + 2 * inset, area.maxY() - durationHeight - inset,
         std::max(0.0, area.size.width - markSide - 3 * inset), durationHeight});
}

} // namespace lumora::kits
