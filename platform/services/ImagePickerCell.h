#pragma once

#include "gfx/Image.h"
#include "ui/CollectionViewCell.h"

#include <memory>
#include <optional>

namespace lumora::ui {
class ImageView;
class View;
} // namespace lumora::ui

namespace lumora::services {

// One item of the picker's grid: its thumbnail filling the cell, with a
// small play mark on videos.
class ImagePickerCell : public ui::CollectionViewCell {
public:
    static constexpr const char* reuseIdentifier = "ImagePickerCell";

    ImagePickerCell();

    void setThumbnail(std::optional<gfx::Image> thumbnail);
    const std::optional<gfx::Image>& thumbnail() const;
    void setShowsVideoMark(bool shows);

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::View> videoMark_;
};

} // namespace lumora::services
