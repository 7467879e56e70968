#pragma once

#include "gfx/Image.h"
#include "ui/View.h"

#include <optional>

namespace lumora::ui {

// Shows a picture placed by the view's content mode (scale to fill, aspect
// fit, aspect fill, centre...). Like the platform it stands for, it takes no
// touches until user interaction is switched on.
class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const gfx::Rect& frame);
    explicit ImageView(std::optional<gfx::Image> image);

    const std::optional<gfx::Image>& image() const { return image_; }
    void setImage(std::optional<gfx::Image> image);
    const std::optional<gfx::Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::optional<gfx::Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // The picture shown now: the highlighted one while highlighted, if set.
    const std::optional<gfx::Image>& displayedImage() const;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    void draw(gfx::GraphicsContext& context, const gfx::Rect& dirty) override;

private:
    std::optional<gfx::Image> image_;
    std::optional<gfx::Image> highlightedImage_;
    bool highlighted_ = false;
};

} // namespace lumora::ui
