#pragma once

#include "ui/CollectionViewCell.h"

#include <string>

namespace lumora::ui {
class ImageView;
class Label;
} // namespace lumora::ui

namespace lumora {

// A tool of the editor's tool bar: an icon above its title.
class MainBtnsCell : public ui::CollectionViewCell {
public:
    MainBtnsCell();
    explicit MainBtnsCell(const gfx::Rect& frame);

    // Title in "Poppins-Medium" at the label's own size; a selected tool shows
    // its selected icon and a green title, any other its icon and a black one.
    void configure(const std::string& title, const std::string& pictureName, bool selected);

    void layoutSubviews() override;

    // Outlets, owned by the content view.
    ui::ImageView* btnImageView = nullptr;
    ui::Label* btnTextLbl = nullptr;
};

} // namespace lumora
