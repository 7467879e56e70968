#include "editor/AdjustCell.h"

#include "editor/BarCellLook.h"
#include "gfx/TextStyle.h"
#include "ui/ContentMode.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>

namespace lumora {

namespace {
constexpr gfx::Size prototypeSize{70, 100};
constexpr double iconSide = 50;
} // namespace

AdjustCell::AdjustCell() : AdjustCell(gfx::Rect{{0, 0}, prototypeSize}) {}

AdjustCell::AdjustCell(const gfx::Rect& frame) : ui::CollectionViewCell(frame) {
    auto image = std::make_shared<ui::ImageView>();
    image->setContentMode(ui::ContentMode::AspectFit);
    auto label = std::make_shared<ui::Label>();
    label->setFont(gfx::Font::system(11));
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    adjustImageView = image.get();
    adjustLblName = label.get();
    contentView()->addSubview(std::move(image));
    contentView()->addSubview(std::move(label));
    setNeedsLayout();
}

void AdjustCell::configure(const std::string& name, const std::string& pictureName, bool selected) {
    BarCellLook::apply(adjustImageView, adjustLblName, name, pictureName, selected);
}

void AdjustCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    BarCellLook::layOut(adjustImageView, adjustLblName, bounds().size, iconSide);
}

} // namespace lumora
