#pragma once

#include "gfx/Color.h"
#include "gfx/Image.h"
#include "ui/Control.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lumora::ui {

class ImageView;
class Label;

// A custom-type button: a picture and a title side by side in the middle,
// over an optional background picture. Each of image, background image,
// title and title colour is set per state; a state without its own value
// falls back to selected (when selected), highlighted (when highlighted),
// then normal. Tap it with touch-up-inside actions.
class Button : public Control {
public:
    Button();
    explicit Button(const gfx::Rect& frame);

    void setImage(std::optional<gfx::Image> image, std::uint32_t state);
    std::optional<gfx::Image> image(std::uint32_t state) const;
    std::optional<gfx::Image> currentImage() const { return image(state()); }

    // Drawn over the whole button, placed by the button's content mode.
    void setBackgroundImage(std::optional<gfx::Image> image, std::uint32_t state);
    std::optional<gfx::Image> backgroundImage(std::uint32_t state) const;
    std::optional<gfx::Image> currentBackgroundImage() const { return backgroundImage(state()); }

    void setTitle(std::optional<std::string> title, std::uint32_t state);
    std::optional<std::string> title(std::uint32_t state) const;
    std::optional<std::string> currentTitle() const { return title(state()); }

    // White when no state has a colour, as for custom buttons.
    void setTitleColor(std::optional<gfx::Color> color, std::uint32_t state);
    gfx::Color titleColor(std::uint32_t state) const;
    gfx::Color currentTitleColor() const { return titleColor(state()); }

    // The parts, for fonts, shrinking, content modes and corner radii. The
    // image view fits large pictures by aspect unless told otherwise.
    Label* titleLabel() const { return titleLabel_.get(); }
    ImageView* imageView() const { return imageView_.get(); }

    // A soft white glow in the middle while the button is held.
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool shows);

    void layoutSubviews() override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void draw(gfx::GraphicsContext& context, const gfx::Rect& dirty) override;

protected:
    void stateDidChange() override;

private:
    template <typename T>
    static std::optional<T> lookup(const std::map<std::uint32_t, T>& values, std::uint32_t state);
    void refreshParts();

    std::map<std::uint32_t, gfx::Image> images_;
    std::map<std::uint32_t, gfx::Image> backgroundImages_;
    std::map<std::uint32_t, std::string> titles_;
    std::map<std::uint32_t, gfx::Color> titleColors_;
    bool showsTouch_ = false;

    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<View> glow_;
};

} // namespace lumora::ui
