#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace lumora::ui {
class Button;
class ScrollView;
class View;
} // namespace lumora::ui

namespace lumora {

// A sideways strip of buttons in a panel, one per row of a list. The
// buttons are made one per main-queue task, so the screen is usable before
// the last one exists. A tap runs the strip's action, which chooses the
// tapped button first: it is marked and the others are not.
class ButtonStrip {
public:
    // Where each button lies and how it is rounded, in points.
    struct Geometry {
        double y;
        double width;
        double height;
        double gap;
        double cornerRadius;
    };
    // How the chosen button stands out from the others.
    enum class Mark {
        BlackFrame,                // the others' frames turn clear
        BlackFrameUnframingOthers, // the others lose their frames
        Inverted,                  // black with a white title, the others clear with a black one
        // A dark ring that shows on the light sheet, with a white one inside
        // it that shows on a dark swatch.
        DoubleRing,
    };
    enum class Scroll { Stays, CentersChosen };
    using Action = std::function<void(ui::Button*)>;
    using RowMaker = std::function<void(int64_t row, double& runningX, const Geometry& geometry)>;

    // The scroll view and the counter are the owner's: it shows them, the
    // strip fills them.
    ButtonStrip(std::shared_ptr<ui::ScrollView> scrollView, int64_t& counter, Geometry geometry,
                Mark mark, Scroll scroll, Action action);
    ButtonStrip(const ButtonStrip&) = delete;
    ButtonStrip& operator=(const ButtonStrip&) = delete;

    // The scroll view fills the container and scrolls sideways only; false,
    // and nothing placed, without a container.
    static bool attach(const std::shared_ptr<ui::ScrollView>& scrollView, ui::View* container);

    // Walks the rows off the main queue and runs `maker` for each on the
    // main queue, in row order, with the strip's running x. A maker queued
    // after the strip has gone does not run.
    void load(std::size_t rowCount, RowMaker maker) const;
    // The common part of a maker: the row's button at the running x, which
    // then moves past it; the content size grows to hold it.
    std::shared_ptr<ui::Button> placeButton(int64_t row, double& runningX,
                                            const Geometry& geometry);

    // The first steps of every tap: centre (where the strip does), then mark.
    void choose(ui::Button& tapped);
    // Marks every button for which `chosen` holds, and unmarks the rest.
    void markWhere(const std::function<bool(const ui::Button&)>& chosen);
    void paint(ui::Button& button, bool chosen) const;

private:
    // Scrolls so the button sits in the middle, as far as the content allows.
    void centerOn(const ui::Button& button);
    template <typename Each> void forEachButton(Each each);

    std::shared_ptr<ui::ScrollView> scrollView_;
    int64_t& counter_;
    Geometry geometry_;
    Mark mark_;
    Scroll scroll_;
    Action action_;
    // Queued makers hold this weakly: once the strip has gone they find
    // nothing to build into and touch nothing of its owner.
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

} // namespace lumora
