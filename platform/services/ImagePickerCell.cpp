/*
 * Builds one cell of the picker's grid: an image view that fills the content view with its
 * thumbnail cropped to fill, and a round play mark in the bottom-right corner shown only for
 * videos. Cells are reused, so prepareForReuse clears the image and hides the mark before the next
 * item is set.
 */
#include "services/ImagePickerCell.h"

#include "gfx/GraphicsContext.h"
#include "ui/ImageView.h"

namespace lumora::services {

namespace {

// A white play triangle on a dark round patch.
class PlayMarkView : public ui::View {
public:
    // Taps pass through the mark to the cell beneath.
    PlayMarkView() { setUserInteractionEnabled(false); }
    void draw(gfx::GraphicsContext& context, const gfx::Rect&) override {
        gfx::Rect box = bounds();
        context.setFillColor({0, 0, 0, 0.45});
        context.fillEllipse(box);
        double w = box.size.width;
        double h = box.size.height;
        context.setFillColor(gfx::Color::white());
        // The triangle's back edge stands at 38% of the width from 28% to 72% of the height, with
        // its tip at 74% across.
        context.fillPolygon({{w * 0.38, h * 0.28}, {w * 0.74, h * 0.5}, {w * 0.38, h * 0.72}});
    }
};

constexpr double markSide = 22;

} // namespace

ImagePickerCell::ImagePickerCell() {
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setContentMode(ui::ContentMode::AspectFill);
    imageView_->setClipsToBounds(true);
    // This light grey shows while there is no thumbnail.
    imageView_->setBackgroundColor(gfx::Color{0.85, 0.85, 0.87, 1});
    videoMark_ = std::make_shared<PlayMarkView>();
    videoMark_->setHidden(true);
    contentView()->addSubview(imageView_);
    contentView()->addSubview(videoMark_);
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

void ImagePickerCell::prepareForReuse() {
    imageView_->setImage(std::nullopt);
    videoMark_->setHidden(true);
}

void ImagePickerCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    gfx::Rect area = contentView()->bounds();
    imageView_->setFrame(area);
    // Inset 4 from the bottom-right corner: a 100 by 100 area puts the 22-point mark at (74, 74).
    videoMark_->setFrame(
        {area.maxX() - markSide - 4, area.maxY() - markSide - 4, markSide, markSide});
}

} // namespace lumora::services
