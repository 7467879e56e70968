#pragma once

#include "ui/View.h"

#include <optional>
#include <vector>

namespace lumora::ui {

class AlertController;

// The alert's root view: a dimmed full-screen backdrop with a centred card
// showing the title, the message and one button per action. Buttons sit
// side by side when there are two, stacked otherwise.
class AlertView : public View {
public:
    explicit AlertView(AlertController& controller);

    // The card and the buttons in this view's coordinates, after layout.
    gfx::Rect cardFrame() const { return card_; }
    const std::vector<gfx::Rect>& buttonFrames() const { return buttons_; }

    void layoutSubviews() override;
    void draw(gfx::GraphicsContext& context, const gfx::Rect& dirty) override;
    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;

private:
    std::optional<std::size_t> buttonAt(gfx::Point point) const;

    AlertController& controller_;
    gfx::Rect card_;
    double titleHeight_ = 0;
    double messageHeight_ = 0;
    std::vector<gfx::Rect> buttons_;
    std::optional<std::size_t> pressed_;
};

} // namespace lumora::ui
