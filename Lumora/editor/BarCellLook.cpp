/*
 * Builds and styles the icon-over-title content shared by the tool-bar and adjustment-bar cells. A
 * cell calls build once to add the two views and keep their outlets, apply to fill them on each
 * reuse, and layOut from its layout pass to place them. The state lives in the views; all three
 * functions take null outlets and skip them.
 */
#include "editor/BarCellLook.h"

#include "common/HexColor.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "gfx/TextStyle.h"
#include "ui/ContentMode.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <algorithm>
#include <memory>

namespace lumora {

// Adds a fresh icon and title to the content view on each call, so a cell calls it once.
BarCellLook::Outlets BarCellLook::build(ui::View& contentView) {
    auto image = std::make_shared<ui::ImageView>();
    image->setContentMode(ui::ContentMode::AspectFit);
    auto label = std::make_shared<ui::Label>();
    label->setFont(gfx::Font::system(11));
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    // The raw outlets are taken before ownership moves into the content view, since the moved-from
    // shared pointers are empty afterwards.
    Outlets outlets{image.get(), label.get()};
    contentView.addSubview(std::move(image));
    contentView.addSubview(std::move(label));
    return outlets;
}

gfx::Color BarCellLook::selectedTitleColor() {
    return colorWithHexString("3cb157", 1.0);
}

void BarCellLook::apply(ui::ImageView* imageView, ui::Label* label, const std::string& title,
                        const std::string& pictureName, bool selected) {
    if (label) {
        label->setText(title);
        // Keeps the label's current point size and only swaps the face; when the font cannot be
        // loaded the label keeps its old one.
        if (auto font = gfx::Font::named("Poppins-Medium", label->font().pointSize()))
            label->setFont(*font);
        label->setTextColor(selected ? selectedTitleColor() : gfx::Color::black());
    }
    if (imageView)
        imageView->setImage(gfx::Image::named(pictureName));
}

void BarCellLook::layOut(ui::ImageView* imageView, ui::Label* label, gfx::Size cellSize,
                         double iconSide) {
    const double labelHeight = 18;
    // The icon is square and shrinks to fit the cell's width and the height left above the
    // 18-point label, but never below zero. Tool cell 68×69 with icon 36: min(36, 68, 51) gives
    // 36.
    const double side =
        std::max(0.0, std::min({iconSide, cellSize.width, cellSize.height - labelHeight}));
    // Centres icon and label as one block. Tool cell: (69 − 36 − 18) / 2 = 7.5, so the icon sits
    // at (16, 7.5) and the label at y 43.5.
    const double top = std::max(0.0, (cellSize.height - side - labelHeight) / 2);
    if (imageView)
        imageView->setFrame({{(cellSize.width - side) / 2, top}, {side, side}});
    if (label)
        label->setFrame({{0, top + side}, {cellSize.width, labelHeight}});
}

} // namespace lumora
