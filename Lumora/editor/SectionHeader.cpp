/*
 * A view with one 15-point system label inset 16 points on each side and filling the full height.
 */
#include "editor/SectionHeader.h"

#include "ui/Label.h"

#include <memory>

namespace lumora {

SectionHeader::SectionHeader() : SectionHeader(gfx::Rect{{0, 0}, {320, 40}}) {}

SectionHeader::SectionHeader(const gfx::Rect& frame) : ui::View(frame) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(gfx::Font::system(15));
    sectionHeaderlabel = label.get();
    addSubview(std::move(label));
    setNeedsLayout();
}

void SectionHeader::layoutSubviews() {
    if (!sectionHeaderlabel)
        return;
    const gfx::Size size = bounds().size;
    // Narrower than 32 points, the label gets zero width, never a negative one; a 320-point header
    // gives it 288.
    sectionHeaderlabel->setFrame({{16, 0}, {size.width > 32 ? size.width - 32 : 0, size.height}});
}

} // namespace lumora
