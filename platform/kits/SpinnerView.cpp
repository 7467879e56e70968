/*
 * Draws an activity indicator whose angle comes from the clock at each draw. There are two looks:
 * a faint full ring with a bright quarter arc, or twelve spokes whose opacity fades behind a
 * leading spoke. The setters only store a value and request a redraw. Nothing here schedules
 * frames, so the spinner moves only as often as its owner redraws it.
 */
#include "kits/SpinnerView.h"

#include "foundation/Clock.h"
#include "gfx/GraphicsContext.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace lumora::kits {

namespace {
constexpr double turnsPerSecond = 1.0;
constexpr int spokes = 12;
} // namespace

SpinnerView::SpinnerView() {
    // Taps go through to whatever lies behind the indicator.
    setUserInteractionEnabled(false);
}

void SpinnerView::setAnimationType(ProgressHudAnimationType type) {
    type_ = type;
    setNeedsDisplay();
}

void SpinnerView::setColor(gfx::Color color) {
    color_ = color;
    setNeedsDisplay();
}

void SpinnerView::draw(gfx::GraphicsContext& context, const gfx::Rect&) {
    gfx::Rect box = bounds();
    double radius = std::min(box.size.width, box.size.height) / 2;
    // Boxes with a radius of 2 or less draw nothing at all.
    if (radius <= 2)
        return;
    gfx::Point middle{box.midX(), box.midY()};
    // The fraction of a turn elapsed: a clock reading of 7.3 gives turn 0.3 and an angle of 0.6π.
    double turn = std::fmod(foundation::Clock::now() * turnsPerSecond, 1.0);
    double angle = turn * 2 * std::numbers::pi;

    if (type_ == ProgressHudAnimationType::Native) {
        // The native look steps from spoke to spoke.
        int lead = static_cast<int>(turn * spokes) % spokes;
        context.setLineWidth(radius * 0.18);
        for (int i = 0; i < spokes; ++i) {
            double a = i * 2 * std::numbers::pi / spokes;
            // Counts how many steps a spoke is behind the lead. With lead 3, spoke 2 has age 1 and
            // opacity 1 − 0.7/12 ≈ 0.94; spoke 4 has age 11 and opacity ≈ 0.36.
            int age = (lead - i + spokes) % spokes;
            gfx::Color c = color_;
            c.alpha = color_.alpha * (1.0 - 0.7 * age / spokes);
            context.setStrokeColor(c);
            // Each spoke runs from 45% to 90% of the radius.
            gfx::Point inner{middle.x + std::cos(a) * radius * 0.45,
                             middle.y + std::sin(a) * radius * 0.45};
            gfx::Point outer{middle.x + std::cos(a) * radius * 0.9,
                             middle.y + std::sin(a) * radius * 0.9};
            context.strokeLine(inner, outer);
        }
        return;
    }

    double ring = radius * 0.8;
    double width = radius * 0.16;
    context.setLineWidth(width);
    gfx::Color faint = color_;
    faint.alpha = color_.alpha * 0.2;
    context.setStrokeColor(faint);
    context.strokeEllipse({middle.x - ring, middle.y - ring, ring * 2, ring * 2});
    // The bright arc: a quarter of the ring, as a polyline.
    std::vector<gfx::Point> arc;
    constexpr int steps = 24;
    // 25 points, from the current angle to a quarter turn past it.
    for (int i = 0; i <= steps; ++i) {
        double a = angle + (std::numbers::pi / 2) * i / steps;
        arc.push_back({middle.x + std::cos(a) * ring, middle.y + std::sin(a) * ring});
    }
    context.setStrokeColor(color_);
    context.strokePolyline(arc, false);
}

} // namespace lumora::kits
