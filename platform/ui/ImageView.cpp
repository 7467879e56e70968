/*
 * Shows an optional image, or a highlighted alternative while highlighted, drawn into the
 * rectangle the view's content mode picks within its bounds. Every constructor switches user
 * interaction off, and each setter that changes what is shown asks for a redraw.
 */
#include "ui/ImageView.h"

#include "gfx/GraphicsContext.h"

namespace lumora::ui {

ImageView::ImageView() {
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const gfx::Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
}

ImageView::ImageView(std::optional<gfx::Image> image) : image_(std::move(image)) {
    setUserInteractionEnabled(false);
    // Only when an image is given does the view take the image's size, placed at the origin; an
    // empty optional leaves the default frame.
    if (image_)
        setFrame({{0, 0}, image_->size()});
}

void ImageView::setImage(std::optional<gfx::Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::optional<gfx::Image> image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

const std::optional<gfx::Image>& ImageView::displayedImage() const {
    if (highlighted_ && highlightedImage_)
        return highlightedImage_;
    return image_;
}

gfx::Size ImageView::sizeThatFits(gfx::Size) const {
    const auto& image = displayedImage();
    return image ? image->size() : gfx::Size{};
}

void ImageView::draw(gfx::GraphicsContext& context, const gfx::Rect&) {
    const auto& image = displayedImage();
    // Nothing is drawn with no image or an empty one, so only the background shows.
    if (!image || image->isEmpty())
        return;
    context.drawImage(*image, contentRect(contentMode(), image->size(), bounds()));
}

} // namespace lumora::ui
