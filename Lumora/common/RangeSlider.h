#pragma once

#include "gfx/Color.h"
#include "gfx/Point.h"
#include "ui/Control.h"

#include <memory>
#include <string>
#include <variant>

namespace lumora {

class RangeSliderThumbLayer;
class RangeSliderTrackLayer;

// A two-thumb range control: the lower and upper thumbs are dragged along
// the track and every drag step sends value-changed. Values set in code are
// taken as they come; only dragging clamps them. The range must be
// non-empty and the control wider than its height and a thumb.
class RangeSlider : public ui::Control {
public:
    RangeSlider();
    explicit RangeSlider(const gfx::Rect& frame);

    bool lowerLayerSelected() const { return lowerLayerSelected_; }
    void setLowerLayerSelected(bool selected) { lowerLayerSelected_ = selected; }
    double minimumValue() const { return minimumValue_; }
    void setMinimumValue(double value);
    double maximumValue() const { return maximumValue_; }
    void setMaximumValue(double value);
    double lowerValue() const { return lowerValue_; }
    void setLowerValue(double value);
    double upperValue() const { return upperValue_; }
    void setUpperValue(double value);
    gfx::Color trackTintColor() const { return trackTintColor_; }
    void setTrackTintColor(gfx::Color color);
    gfx::Color trackHighlightTintColor() const { return trackHighlightTintColor_; }
    void setTrackHighlightTintColor(gfx::Color color);
    gfx::Color thumbTintColor() const { return thumbTintColor_; }
    void setThumbTintColor(gfx::Color color);
    gfx::Color thumbBorderColor() const { return thumbBorderColor_; }
    void setThumbBorderColor(gfx::Color color);
    double thumbBorderWidth() const { return thumbBorderWidth_; }
    void setThumbBorderWidth(double width);
    // Kept within 0 to 1.
    double curvaceousness() const { return curvaceousness_; }
    void setCurvaceousness(double value);
    gfx::Point previouslocation() const { return previouslocation_; }
    // The frame setter relays the thumbs out as well.
    void setFrame(const gfx::Rect& frame);

    // Sets a property by its name, as a scene does; false for an unknown
    // name or a value of the wrong kind.
    using PropertyValue = std::variant<bool, double, gfx::Color, gfx::Rect>;
    bool setProperty(const std::string& name, const PropertyValue& value);

    RangeSliderTrackLayer& trackLayer() const { return *trackLayer_; }
    RangeSliderThumbLayer& lowerThumbLayer() const { return *lowerThumbLayer_; }
    RangeSliderThumbLayer& upperThumbLayer() const { return *upperThumbLayer_; }
    static constexpr double thumbWidth = 13.0;

    // Where a value's thumb centre lies along the width.
    double positionForValue(double value) const;

    virtual void setupLayers();
    virtual void updateLayerFrames();

    void layoutSubviews() override;
    bool beginTracking(const ui::Touch& touch, const ui::Event& event) override;
    bool continueTracking(const ui::Touch& touch, const ui::Event& event) override;
    void endTracking(const ui::Touch* touch, const ui::Event& event) override;

private:
    double gapBetweenThumbs() const;
    void redrawThumbs();

    bool lowerLayerSelected_ = false;
    double minimumValue_ = 0;
    double maximumValue_ = 100;
    double lowerValue_ = 0;
    double upperValue_ = 100;
    gfx::Color trackTintColor_ = gfx::Color::clear();
    gfx::Color trackHighlightTintColor_ = gfx::Color::clear();
    gfx::Color thumbTintColor_ = gfx::Color::white();
    gfx::Color thumbBorderColor_ = gfx::Color{0.5, 0.5, 0.5, 1};
    double thumbBorderWidth_ = 0.5;
    double curvaceousness_ = 1.0;
    gfx::Point previouslocation_{0, 0};
    std::shared_ptr<RangeSliderTrackLayer> trackLayer_;
    std::shared_ptr<RangeSliderThumbLayer> lowerThumbLayer_;
    std::shared_ptr<RangeSliderThumbLayer> upperThumbLayer_;
};

} // namespace lumora
