#pragma once

#include "ui/CollectionViewCell.h"

namespace lumora::ui {
class Label;
}

namespace lumora {

// A font sample. The selected sample's name turns yellow; a deselected one
// turns dark again and drops any transform an animation left on the cell.
class FontCell : public ui::CollectionViewCell {
public:
    FontCell();
    explicit FontCell(const gfx::Rect& frame);

    void setSelected(bool selected) override;
    void layoutSubviews() override;

    static gfx::Color selectedNameColor() { return gfx::Color::rgb(254, 221, 116); }
    static gfx::Color nameColor() { return gfx::Color::rgb(20, 20, 20); }

    // Outlets, owned by the content view.
    ui::Label* fontLblName = nullptr;
    ui::Label* oppositeLbl = nullptr;
};

} // namespace lumora
