#pragma once

#include "ui/CollectionViewCell.h"

namespace lumora::ui {
class ImageView;
class Label;
} // namespace lumora::ui

namespace lumora {

// A button-like item: an icon above a title.
class BtnsCell : public ui::CollectionViewCell {
public:
    BtnsCell();
    explicit BtnsCell(const gfx::Rect& frame);

    void layoutSubviews() override;

    // Outlets, owned by the content view.
    ui::ImageView* btnImageView = nullptr;
    ui::Label* btnTextLbl = nullptr;
};

} // namespace lumora
