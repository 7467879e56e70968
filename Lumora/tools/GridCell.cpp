/*
 * Builds a grid cell from a preview image view and a trim button, lays them out on each layout
 * pass, and shows a border while the cell is selected. It also keeps the wiggle as a keyed
 * animation record, which startWiggleAnimation sets and removeAnimation clears.
 */
#include "tools/GridCell.h"

#include "gfx/Image.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

#include <cstdlib>

namespace lumora {

namespace {

// Side of the square trim button, which sits 2 points in from the top and right edges: in a
// 100-point-wide cell it spans x 72 to 98.
constexpr double trimButtonSide = 26;

} // namespace

GridCell::GridCell() {
    build();
}

void GridCell::build() {
    auto image = std::make_shared<ui::ImageView>();
    image->setContentMode(ui::ContentMode::AspectFill);
    image->setAccessibilityIdentifier("grid.preview");
    contentView()->addSubview(image);
    previewImageView = image.get();

    auto trim = std::make_shared<ui::Button>();
    trim->setImage(gfx::Image::named("btnTrim"), ui::ControlStateNormal);
    trim->setAccessibilityIdentifier("grid.trim");
    contentView()->addSubview(trim);
    trimBtn = trim.get();
}

void GridCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    gfx::Rect area = contentView()->bounds();
    previewImageView->setFrame(area);
    trimBtn->setFrame({area.size.width - trimButtonSide - 2, 2, trimButtonSide, trimButtonSide});
}

void GridCell::setSelected(bool selected) {
    ui::CollectionViewCell::setSelected(selected);
    if (selected) {
        // A scale of one: the cell keeps its size, only the border shows.
        setTransform(gfx::AffineTransform::makeScale(1, 1));
        previewImageView->setCornerRadius(5);
        previewImageView->setBorderWidth(1);
    } else {
        setTransform(gfx::AffineTransform::identity());
        previewImageView->setBorderWidth(0);
        previewImageView->setBorderColor(gfx::Color{0, 0, 0, 0});
    }
}

void GridCell::prepareForReuse() {
    ui::CollectionViewCell::prepareForReuse();
}

void GridCell::startWiggleAnimation() {
    WiggleAnimation wiggle;
    wiggle.duration = 0.2;
    wiggle.repeatCount = 99999;
    wiggle.autoreverses = true;
    wiggle.fromValue = -0.0349066f;
    wiggle.toValue = 0.1047197f;
    // A random start between 0 and 290 seconds, so cells started together rock out of step.
    wiggle.timeOffset = drand48() * 290;
    wiggle_ = wiggle;
    isAnimate = true;
}

// Any other key gets the static empty value, since the returned reference must point at something
// that outlives the call.
const std::optional<WiggleAnimation>& GridCell::animation(const std::string& key) const {
    static const std::optional<WiggleAnimation> none;
    return key == wiggleKey ? wiggle_ : none;
}

void GridCell::removeAnimation(const std::string& key) {
    if (key == wiggleKey)
        wiggle_.reset();
}

} // namespace lumora
