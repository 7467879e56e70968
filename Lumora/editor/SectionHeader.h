#pragma once

#include "ui/View.h"

namespace lumora::ui {
class Label;
}

namespace lumora {

// The title above a section of a collection.
class SectionHeader : public ui::View {
public:
    SectionHeader();
    explicit SectionHeader(const gfx::Rect& frame);

    void layoutSubviews() override;

    // Outlet, owned by this view.
    ui::Label* sectionHeaderlabel = nullptr;
};

} // namespace lumora
