#pragma once

#include "gfx/Color.h"
#include "gfx/Size.h"

#include <string>

namespace lumora::ui {
class ImageView;
class Label;
class View;
} // namespace lumora::ui

namespace lumora {

// The drawing shared by the tool bar and the adjustment bar cells.
class BarCellLook {
public:
    // A cell prototype of the scene: its size, which its bar's layout asks
    // for too, and the side of its square icon.
    struct Prototype {
        gfx::Size size;
        double iconSide;
    };
    static constexpr Prototype toolCell{{68, 69}, 36};
    static constexpr Prototype adjustCell{{70, 100}, 50};

    struct Outlets {
        ui::ImageView* imageView;
        ui::Label* label;
    };

    // The scene's prototype content: an aspect-fit icon and a small centred
    // title that shrinks to fit, added to the cell's content view.
    static Outlets build(ui::View& contentView);

    // The green of a selected title.
    static gfx::Color selectedTitleColor();

    // Title in "Poppins-Medium" at the label's current size (kept as it is
    // when that font cannot be loaded), the named picture (none when missing),
    // green when selected and black otherwise. Missing outlets are skipped.
    static void apply(ui::ImageView* imageView, ui::Label* label, const std::string& title,
                      const std::string& pictureName, bool selected);

    // The scene's prototype: a label under a square icon.
    static void layOut(ui::ImageView* imageView, ui::Label* label, gfx::Size cellSize,
                       double iconSide);
};

} // namespace lumora
