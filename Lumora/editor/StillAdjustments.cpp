/*
 * Turns an adjustment and its slider value into a filtered copy of the still and hands it to the
 * shown callback. Hue runs through HueFilter at once, on the calling thread. Every other
 * adjustment makes a new named filter over the still, sets its values, renders it on a global
 * queue and delivers on the main queue. A token shared only by this object tells a late render
 * whether the object still exists, and the picture is dropped if it does not. No render is
 * cancelled when a newer call comes in.
 */
#include "editor/StillAdjustments.h"

#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "gfx/Image.h"
#include "imaging/Context.h"
#include "imaging/Filter.h"
#include "imaging/FilterKeys.h"
#include "imaging/HueFilter.h"
#include "imaging/Picture.h"

#include <initializer_list>
#include <utility>

namespace lumora {

namespace {

// Serves as the fixed target neutral and as the base of the moved one: a value of -1000 sets the
// neutral to 5500 against a 6500 target.
constexpr double neutralTemperature = 6500;
// Sharpness keeps this radius fixed and lets the slider set the intensity.
constexpr double sharpenRadius = 7;
// Vignette keeps this intensity fixed and lets the slider set the radius.
constexpr double vignetteIntensity = -5;

using Values = std::initializer_list<std::pair<const char*, imaging::ParameterValue>>;

// A filter of that name over the still picture, or nothing when it cannot
// be made.
std::shared_ptr<imaging::Filter> filterOverPicture(const std::string& name,
                                                   const gfx::Image& picture) {
    // An unknown name is logged and yields null, so that adjustment shows nothing.
    auto filter = imaging::Filter::make(name);
    if (!filter) {
        foundation::log("No filter named " + name);
        return nullptr;
    }
    filter->setInputImage(imaging::Picture::fromImage(picture));
    return filter;
}

// Sets the values a row of the adjustments names; a value the filter
// refuses is logged and the rest still go in.
void setValues(imaging::Filter& filter, Values values) {
    // Each key is set on its own, so one refused value leaves the others applied.
    for (const auto& [key, value] : values)
        if (auto set = filter.setValue(key, value); !set)
            foundation::log(filter.name() + ": " + set.error().description());
}

} // namespace

StillAdjustments::StillAdjustments(const gfx::Image& still,
                                   const imaging::Context& brightnessContext,
                                   const imaging::Context& context, Shown shown)
    : still_(still), brightnessContext_(brightnessContext), context_(context),
      shown_(std::move(shown)), lifetime_(std::make_shared<char>()) {}

void StillAdjustments::apply(Adjustment adjustment, double value) const {
    // Used by the named-filter cases; when the filter cannot be made, nothing is shown and the
    // last picture stays.
    auto applyFilter = [this](const std::string& name, Values values) {
        if (auto filter = filterOverPicture(name, still_)) {
            setValues(*filter, values);
            show(filter, context_);
        }
    };
    switch (adjustment) {
    case Adjustment::Brightness:
        return applyColorControls(imaging::kInputBrightnessKey, value);
    case Adjustment::Contrast:
        return applyColorControls(imaging::kInputContrastKey, value);
    case Adjustment::Saturation:
        return applyColorControls(imaging::kInputSaturationKey, value);
    case Adjustment::Hue:
        return applyHue(float(value));
    case Adjustment::Sharpness:
        return applyFilter("CIUnsharpMask", {{imaging::kInputRadiusKey, sharpenRadius},
                                             {imaging::kInputIntensityKey, value}});
    case Adjustment::Temperature:
        // The neutral point moves away from a fixed target.
        return applyFilter(
            "CITemperatureAndTint",
            {{imaging::kInputNeutralKey, imaging::Vector{value + neutralTemperature, 0}},
             {imaging::kInputTargetNeutralKey, imaging::Vector{neutralTemperature, 0}}});
    case Adjustment::Vignette:
        return applyFilter("CIVignette", {{imaging::kInputIntensityKey, vignetteIntensity},
                                          {imaging::kInputRadiusKey, value}});
    }
}

void StillAdjustments::applyColorControls(const std::string& key, double value) const {
    auto filter = filterOverPicture("CIColorControls", still_);
    if (!filter)
        return;
    setValues(*filter, {{key.c_str(), value}});
    // Brightness renders through the first context, the others through the
    // second.
    show(filter, key == imaging::kInputBrightnessKey ? brightnessContext_ : context_);
}

void StillAdjustments::applyHue(float value) const {
    // The result goes to shown_ synchronously, with no empty-still check and no lifetime check.
    imaging::HueFilter hue(0);
    hue.setHue(value);
    shown_(hue.apply({still_}));
}

void StillAdjustments::show(const std::shared_ptr<imaging::Filter>& filter,
                            const imaging::Context& context) const {
    // An empty still renders nothing and calls nothing.
    if (still_.isEmpty())
        return;
    // The task captures copies and a weak token rather than this, so it can finish after the
    // object is destroyed; the token only decides whether the result is delivered.
    std::weak_ptr<char> alive = lifetime_;
    double scale = still_.scale();
    gfx::ImageOrientation orientation = still_.orientation();
    foundation::DispatchQueue::global(foundation::Qos::Default)
        .async([alive, shown = shown_, filter, context, scale, orientation] {
            std::optional<imaging::Picture> output = filter->outputImage();
            if (!output)
                return;
            std::optional<gfx::Image> bitmap = context.render(*output);
            if (!bitmap)
                return;
            // The bitmap takes the still's scale and orientation so it appears the same way as the
            // original.
            gfx::Image picture = bitmap->withScale(scale, orientation);
            foundation::DispatchQueue::main().async([alive, shown, picture] {
                // The picture is dropped when the object that started the render is gone.
                if (alive.lock())
                    shown(picture);
            });
        });
}

} // namespace lumora
