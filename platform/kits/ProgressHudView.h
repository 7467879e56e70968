#pragma once

#include "kits/ProgressHud.h"
#include "ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace lumora::ui {
class Label;
}

namespace lumora::kits {

class SpinnerView;

// The indicator on screen: a view over the whole window that draws the mask
// and, when the mask blocks, keeps every touch from reaching what lies
// underneath; the card with the spinner and status sits in its middle.
class ProgressHudView : public ui::View {
public:
    ProgressHudView();

    void configure(ProgressHudStyle style, ProgressHudAnimationType animation,
                   ProgressHudMaskType mask, std::optional<std::string> status);
    ProgressHudMaskType maskType() const { return mask_; }
    const std::optional<std::string>& status() const { return status_; }
    ui::View* card() const { return card_.get(); }

    // Keeps the spinner turning until stopped.
    void startAnimating();
    void stopAnimating();

    ui::View* hitTest(gfx::Point point) override;
    void touchesBegan(const ui::Touches&, const ui::Event&) override {}
    void touchesMoved(const ui::Touches&, const ui::Event&) override {}
    void touchesEnded(const ui::Touches&, const ui::Event&) override {}
    void touchesCancelled(const ui::Touches&, const ui::Event&) override {}

    void layoutSubviews() override;
    void draw(gfx::GraphicsContext& context, const gfx::Rect& dirty) override;

private:
    void tick(unsigned generation);

    ProgressHudMaskType mask_ = ProgressHudMaskType::None;
    std::optional<std::string> status_;
    std::shared_ptr<ui::View> card_;
    std::shared_ptr<SpinnerView> spinner_;
    std::shared_ptr<ui::Label> label_;
    unsigned generation_ = 0;
};

} // namespace lumora::kits
