#pragma once

#include "ui/CollectionViewCell.h"

#include <optional>
#include <string>

namespace lumora::ui {
class Button;
class ImageView;
} // namespace lumora::ui

namespace lumora {

// The rocking that marks a cell as movable: a rotation between `fromValue`
// and `toValue` (radians) and back, `duration` seconds each way, started
// `timeOffset` seconds into its cycle so neighbours rock out of step.
struct WiggleAnimation {
    std::string keyPath = "transform.rotation";
    double duration = 0;
    double repeatCount = 0;
    bool autoreverses = false;
    float fromValue = 0;
    float toValue = 0;
    double timeOffset = 0;
};

// One clip of the arranger's grid: its thumbnail and its trim button.
class GridCell : public ui::CollectionViewCell {
public:
    static constexpr const char* reuseIdentifier = "GridCell";
    static constexpr const char* wiggleKey = "animate";

    GridCell();

    // Outlets, owned by the content view.
    ui::ImageView* previewImageView = nullptr;
    ui::Button* trimBtn = nullptr;
    std::optional<bool> isAnimate = true;

    virtual void startWiggleAnimation();

    void setSelected(bool selected) override;
    void prepareForReuse() override;
    void layoutSubviews() override;

    // The cell's keyed animations; only the wiggle exists.
    const std::optional<WiggleAnimation>& animation(const std::string& key) const;
    void removeAnimation(const std::string& key);

private:
    void build();
    std::optional<WiggleAnimation> wiggle_;
};

} // namespace lumora
