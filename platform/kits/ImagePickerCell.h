#pragma once

#include "gfx/Image.h"
#include "ui/CollectionViewCell.h"

#include <memory>
#include <optional>
#include <string>

namespace lumora::ui {
class ImageView;
class Label;
class View;
} // namespace lumora::ui

namespace lumora::kits {

// One item of the picker's grid: its thumbnail filling the cell, with a
// small play mark and the length ("0:07") on videos.
class ImagePickerCell : public ui::CollectionViewCell {
public:
    static constexpr const char* reuseIdentifier = "ImagePickerCell";

    ImagePickerCell();

    void setThumbnail(std::optional<gfx::Image> thumbnail);
    const std::optional<gfx::Image>& thumbnail() const;
    void setShowsVideoMark(bool shows);
    // The video's length as shown at the bottom right; none hides it.
    void setDuration(std::optional<double> seconds);
    // What the length label shows; empty while hidden.
    std::string durationText() const;

    // "0:07", "12:30", "1:02:03": whole seconds, rounded.
    static std::string formatDuration(double seconds);

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::View> videoMark_;
    std::shared_ptr<ui::Label> durationLabel_;
};

} // namespace lumora::kits
