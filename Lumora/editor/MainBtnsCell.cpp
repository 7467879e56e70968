#include "editor/MainBtnsCell.h"

#include "editor/BarCellLook.h"
#include "gfx/TextStyle.h"
#include "ui/ContentMode.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>

namespace lumora {

namespace {
constexpr gfx::Size prototypeSize{68, 69};
constexpr double iconSide = 36;
} // namespace

MainBtnsCell::MainBtnsCell() : MainBtnsCell(gfx::Rect{{0, 0}, prototypeSize}) {}

MainBtnsCell::MainBtnsCell(const gfx::Rect& frame) : ui::CollectionViewCell(frame) {
    auto image = std::make_shared<ui::ImageView>();
    image->setContentMode(ui::ContentMode::AspectFit);
    auto label = std::make_shared<ui::Label>();
    label->setFont(gfx::Font::system(11));
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    btnImageView = image.get();
    btnTextLbl = label.get();
    contentView()->addSubview(std::move(image));
    contentView()->addSubview(std::move(label));
    setNeedsLayout();
}

void MainBtnsCell::configure(const std::string& title, const std::string& pictureName,
                             bool selected) {
    BarCellLook::apply(btnImageView, btnTextLbl, title, pictureName, selected);
}

void MainBtnsCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    BarCellLook::layOut(btnImageView, btnTextLbl, bounds().size, iconSide);
}

} // namespace lumora
