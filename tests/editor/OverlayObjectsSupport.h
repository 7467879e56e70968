#pragma once

#include "EditorTestSupport.h"
#include "common/NameTables.h"
#include "editor/EditorFlags.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "kits/StickerView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

// Helpers for tests of the stickers and texts on the editor's overlay.
namespace overlay_objects {

// The strips that place and style objects have all their buttons.
inline bool objectStripsBuilt(const lumora::BackplayViewController& editor) {
    return editor.stickerScrollView->subviews().size() == lumora::stickerImageNames().size() &&
           editor.fontScrollView->subviews().size() == editor.fontArr.size() &&
           editor.colorScrollView->subviews().size() == lumora::colorHexCodes().size();
}

inline lumora::ui::Button* stripButton(lumora::ui::ScrollView& strip, size_t row) {
    return dynamic_cast<lumora::ui::Button*>(strip.subviews().at(row).get());
}

// The label a text object holds under its own tag; null for a picture.
inline lumora::ui::Label* labelOf(lumora::kits::StickerView& object) {
    return dynamic_cast<lumora::ui::Label*>(object.contentView()->viewWithTag(object.tag()));
}

// The font of new texts and the handle pictures: without them nothing is
// placed and the tests could only fail obscurely.
inline bool appResourcesPresent() {
    return lumora::gfx::Font::named("Poppins-Bold", 50) && lumora::gfx::Image::named("Close") &&
           lumora::gfx::Image::named("Rotate") && lumora::gfx::Image::named("Flip");
}

// The placement flags outlive an editor; each test starts and ends clear.
inline void clearPlacementFlags() {
    lumora::isStickerAdded = false;
    lumora::isTextAdded = false;
}

} // namespace overlay_objects
