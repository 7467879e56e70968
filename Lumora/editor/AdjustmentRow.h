#pragma once

#include <string>
#include <vector>

namespace lumora {

class BackplayViewController;

// One setting of the adjustment slider. A row lists its settings in the
// order they are made: the slider clamps a value to the range it has when
// the value is set.
enum class SliderStep { Minimum, Maximum, Value, Continuous };

// One adjustment of the editor's still picture: how the adjustment bar
// shows it, how its row sets the slider up, and what a slider move does.
struct AdjustmentRow {
    const char* name; // under the icon, and over the slider once chosen
    const char* icon;
    const char* selectedIcon;
    std::vector<SliderStep> steps;
    float minimum;
    float maximum;
    // The value last applied, which the slider comes back to.
    double BackplayViewController::*value;
    // Applies a slider value to the still picture.
    void (BackplayViewController::*apply)(double value);
};

// The adjustment bar's rows in the bar's order. The editor's name and icon
// lists are columns of it, and row i is the adjustment of effectTag i + 1.
const std::vector<AdjustmentRow>& adjustmentRows();

// One column of the rows, in the rows' order.
std::vector<std::string> adjustmentColumn(const char* AdjustmentRow::*column);

} // namespace lumora
