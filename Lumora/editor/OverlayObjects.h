#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace lumora::kits {
class StickerView;
class StickerViewDelegate;
} // namespace lumora::kits

namespace lumora::ui {
class Label;
class View;
} // namespace lumora::ui

namespace lumora {

// The stickers and texts placed on the editor's overlay. The lists, the
// selection and the running tag are the editor's own fields, which the
// export reads too; this class is given them and keeps them consistent:
// tags are never reused, a closed object leaves both lists, and only the
// selected object shows its handles.
class OverlayObjects {
public:
    using List = std::vector<std::shared_ptr<kits::StickerView>>;
    enum class Kind { Sticker, Text };

    OverlayObjects(List& all, List& texts, std::weak_ptr<kits::StickerView>& selected,
                   int64_t& count, std::shared_ptr<ui::View> overlay,
                   kits::StickerViewDelegate& delegate);
    OverlayObjects(const OverlayObjects&) = delete;
    OverlayObjects& operator=(const OverlayObjects&) = delete;

    // A movable object around the content with its handles hidden; null
    // when a handle picture is missing.
    std::shared_ptr<kits::StickerView> make(std::shared_ptr<ui::View> content) const;
    // Tagged, on the overlay and in the lists; the next object takes the
    // next tag.
    void place(const std::shared_ptr<kits::StickerView>& object, Kind kind);

    std::shared_ptr<kits::StickerView> selected() const;
    // Only the selected object shows its handles, and it lies over the
    // others; choosing the selected one again brings it to the front again.
    void select(const std::shared_ptr<kits::StickerView>& object);
    // The lists' own reference to a reporting object; null for one they do
    // not hold.
    std::shared_ptr<kits::StickerView> held(const kits::StickerView& object) const;
    // A closed object leaves the selection and both lists.
    void forget(const kits::StickerView& object);

    // A text's label carries its object's tag; a picture keeps none.
    static ui::Label* labelOf(kits::StickerView& object);
    ui::Label* selectedLabel() const;

private:
    List& all_;
    List& texts_;
    std::weak_ptr<kits::StickerView>& selected_;
    int64_t& count_;
    std::shared_ptr<ui::View> overlay_;
    kits::StickerViewDelegate& delegate_;
};

} // namespace lumora
