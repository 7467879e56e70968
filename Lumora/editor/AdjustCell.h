#pragma once

#include "ui/CollectionViewCell.h"

#include <string>

namespace lumora::ui {
class ImageView;
class Label;
} // namespace lumora::ui

namespace lumora {

// An adjustment of the editor's adjustment bar: an icon above its name.
class AdjustCell : public ui::CollectionViewCell {
public:
    AdjustCell();
    explicit AdjustCell(const gfx::Rect& frame);

    // Same drawing as a tool: the selected adjustment has its selected icon
    // and a green name.
    void configure(const std::string& name, const std::string& pictureName, bool selected);

    void layoutSubviews() override;

    // Outlets, owned by the content view.
    ui::ImageView* adjustImageView = nullptr;
    ui::Label* adjustLblName = nullptr;
};

} // namespace lumora
