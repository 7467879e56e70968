#include "editor/BackplayViewController.h"

#include <algorithm>

namespace lumora {

namespace {

void forget(std::vector<std::shared_ptr<kits::StickerView>>& list,
            const kits::StickerView& object) {
    std::erase_if(list, [&](const auto& held) { return held.get() == &object; });
}

} // namespace

std::shared_ptr<kits::StickerView> BackplayViewController::selectedStickerView() const {
    return _selectedStickerView.lock();
}

void BackplayViewController::setSelectedStickerView(
    const std::shared_ptr<kits::StickerView>& view) {
    _selectedStickerView = view;
}

void BackplayViewController::stickerViewDidClose(kits::StickerView& sticker) {
    if (selectedStickerView().get() == &sticker)
        _selectedStickerView.reset();
    // The lists may hold the last reference; drop it last.
    forget(allStickerView, sticker);
    forget(allTxtStickerView, sticker);
}

} // namespace lumora
