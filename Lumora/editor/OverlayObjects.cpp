/*
 * Keeps the overlay's objects through references to the editor's own lists, selection and counter,
 * so each change here is seen at once by the editor and its export. Callers make an object and
 * then place it, because a made object is neither on the overlay nor in a list. select moves the
 * handles to one object; forget takes a closed one out of the selection and both lists.
 */
#include "editor/OverlayObjects.h"

#include "foundation/Log.h"
#include "gfx/Image.h"
#include "kits/StickerView.h"
#include "ui/Label.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace lumora {

namespace {

// Matches by address, so every entry holding that object is removed.
void forgetIn(OverlayObjects::List& list, const kits::StickerView& object) {
    std::erase_if(list, [&](const auto& held) { return held.get() == &object; });
}

} // namespace

OverlayObjects::OverlayObjects(List& all, List& texts, std::weak_ptr<kits::StickerView>& selected,
                               int64_t& count, std::shared_ptr<ui::View> overlay,
                               kits::StickerViewDelegate& delegate)
    : all_(all), texts_(texts), selected_(selected), count_(count), overlay_(std::move(overlay)),
      delegate_(delegate) {}

std::shared_ptr<kits::StickerView> OverlayObjects::make(std::shared_ptr<ui::View> content) const {
    // Each handle needs its picture; the first one missing makes make give null, and the
    // half-built object is dropped.
    constexpr std::array<std::pair<const char*, kits::StickerHandle>, 3> handles{{
        {"Close", kits::StickerHandle::Close},
        {"Rotate", kits::StickerHandle::Rotate},
        {"Flip", kits::StickerHandle::Flip},
    }};
    auto object = std::make_shared<kits::StickerView>(std::move(content));
    for (const auto& [pictureName, handle] : handles) {
        auto picture = gfx::Image::named(pictureName);
        if (!picture) {
            foundation::log(std::string("The handle picture ") + pictureName + " is missing");
            return nullptr;
        }
        object->setImage(*picture, handle);
    }
    // Objects keep the delegate's address, so the delegate has to outlive them.
    object->setDelegate(&delegate_);
    object->hideEditingHandles();
    return object;
}

// The tag is given here only, and the count moves on with it, so no two
// objects share one. A text's label takes its object's tag, which is how
// labelOf() finds it.
void OverlayObjects::place(const std::shared_ptr<kits::StickerView>& object, Kind kind) {
    // The tag is the counter at this moment, as an int: with the counter at 5 the object is tagged
    // 5, and the next one 6.
    int tag = int(count_);
    object->setTag(tag);
    if (kind == Kind::Text)
        object->contentView()->setTag(tag);
    overlay_->addSubview(object);
    overlay_->setClipsToBounds(true);
    all_.push_back(object);
    // Texts go into both lists and stickers only into the first.
    if (kind == Kind::Text)
        texts_.push_back(object);
    ++count_;
}

std::shared_ptr<kits::StickerView> OverlayObjects::selected() const {
    return selected_.lock();
}

void OverlayObjects::select(const std::shared_ptr<kits::StickerView>& object) {
    std::shared_ptr<kits::StickerView> old = selected();
    // No selection and no new object: nothing changes.
    if (!old && !object)
        return;
    // Reselecting the same object keeps its handles and brings it to the front again.
    if (old && old != object)
        old->hideEditingHandles();
    // Held weakly; the lists own the objects.
    selected_ = object;
    if (!object)
        return;
    object->showEditingHandles();
    if (ui::View* holder = object->superview())
        holder->bringSubviewToFront(object.get());
}

std::shared_ptr<kits::StickerView> OverlayObjects::held(const kits::StickerView& object) const {
    auto found = std::find_if(all_.begin(), all_.end(),
                              [&](const auto& candidate) { return candidate.get() == &object; });
    return found == all_.end() ? nullptr : *found;
}

void OverlayObjects::forget(const kits::StickerView& object) {
    // The selection is cleared first, while the object is certainly still alive.
    if (selected().get() == &object)
        selected_.reset();
    // The lists may hold the last reference; drop it last.
    forgetIn(all_, object);
    forgetIn(texts_, object);
}

ui::Label* OverlayObjects::labelOf(kits::StickerView& object) {
    // For a text, place tagged its content view with the object's tag, so the lookup finds it; any
    // view found that is not a label comes back as null.
    return dynamic_cast<ui::Label*>(object.contentView()->viewWithTag(object.tag()));
}

ui::Label* OverlayObjects::selectedLabel() const {
    auto object = selected();
    return object ? labelOf(*object) : nullptr;
}

} // namespace lumora
