#include "EditorTestSupport.h"
#include "kits/StickerView.h"
#include "ui/View.h"

#include <memory>

using namespace lumora;

namespace {

class EditorStickersTest : public EditorTest {
protected:
    static std::shared_ptr<kits::StickerView> placeByHand(BackplayViewController& editor,
                                                          bool isText) {
        auto content = std::make_shared<ui::View>(gfx::Rect{0, 0, 100, 100});
        auto sticker = std::make_shared<kits::StickerView>(content);
        sticker->setDelegate(&editor);
        editor.overlayView->addSubview(sticker);
        (isText ? editor.allTxtStickerView : editor.allStickerView).push_back(sticker);
        return sticker;
    }
};

TEST_F(EditorStickersTest, ClosingAnObjectTakesItOutOfTheListsAndTheSelection) {
    auto editor = openEditor(writeClip("clip.mov", false), 0);
    ASSERT_TRUE(editor->overlayView);
    for (bool isText : {false, true}) {
        SCOPED_TRACE(isText ? "text" : "picture");
        auto kept = placeByHand(*editor, isText);
        auto closed = placeByHand(*editor, isText);
        editor->setSelectedStickerView(closed);
        std::weak_ptr<kits::StickerView> watch = closed;
        kits::StickerView* closedAddress = closed.get();
        closed.reset();

        closedAddress->close();

        EXPECT_TRUE(watch.expired());
        EXPECT_FALSE(editor->selectedStickerView());
        const auto& list = isText ? editor->allTxtStickerView : editor->allStickerView;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front(), kept);
        EXPECT_EQ(kept->superview(), editor->overlayView.get());
    }
}

TEST_F(EditorStickersTest, ClosingAnotherObjectKeepsTheSelection) {
    auto editor = openEditor(writeClip("clip.mov", false), 0);
    auto selected = placeByHand(*editor, true);
    auto other = placeByHand(*editor, false);
    editor->setSelectedStickerView(selected);

    other->close();

    EXPECT_EQ(editor->selectedStickerView(), selected);
    EXPECT_TRUE(editor->allStickerView.empty());
    EXPECT_EQ(editor->allTxtStickerView.size(), 1u);
}

} // namespace
