/*
 * Builds a content view holding an image view and a text label; layoutSubviews sets the image at
 * the leading margin scaled to the height and gives the label the rest, and draw paints a grey
 * fill while selected or highlighted plus an indented hairline.
 */
#include "ui/TableViewCell.h"

#include "gfx/GraphicsContext.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <algorithm>

namespace lumora::ui {

TableViewCell::TableViewCell(Style, std::string reuseIdentifier)
    : reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(gfx::Color::white());
    contentView_ = std::make_shared<View>();
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::AspectFit);
    textLabel_ = std::make_shared<Label>();
    contentView_->addSubview(imageView_);
    contentView_->addSubview(textLabel_);
    addSubview(contentView_);
}

void TableViewCell::setSelected(bool selected) {
    selected_ = selected;
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void TableViewCell::layoutSubviews() {
    gfx::Rect b = bounds();
    contentView_->setFrame({{0, 0}, b.size});
    double x = margin;
    const auto& image = imageView_->image();
    if (image && !image->isEmpty()) {
        gfx::Size s = image->size();
        double side = std::min(s.height, b.height());
        // Scaled to the cell's height but never enlarged: a 100 by 50 image in a 44-tall cell
        // becomes 88 by 44, and the label starts at 16 + 88 + 16 = 120.
        double width = s.height > 0 ? s.width * side / s.height : 0;
        imageView_->setFrame({x, (b.height() - side) / 2, width, side});
        x += width + margin;
    } else {
        // With no image the frame has zero size, so the label starts at the margin.
        imageView_->setFrame({x, b.height() / 2, 0, 0});
    }
    textLabel_->setFrame({x, 0, std::max(0.0, b.width() - x - margin), b.height()});
}

void TableViewCell::draw(gfx::GraphicsContext& context, const gfx::Rect&) {
    gfx::Rect b = bounds();
    if (selected_ || highlighted_) {
        context.setFillColor(gfx::Color::rgb(209, 209, 214));
        context.fillRect(b);
    }
    // The hairline between rows, indented like the text.
    context.setFillColor(gfx::Color::rgb(60, 60, 67, 0.29));
    context.fillRect({margin, b.maxY() - 0.5, b.width() - margin, 0.5});
}

} // namespace lumora::ui
