/*
 * Drives the editor's text styling: typing placed texts, then tapping the font strip, the colour
 * strip and the opacity slider. SetUp opens an editor, clears the placement flags and waits for
 * the object strips, and TearDown clears the flags again. The helpers reach the editor's own
 * handlers directly, so each tap runs the same code a touch would. The tests check what reaches
 * the selected text's label, the editor's remembered font and colour, and which strip button is
 * highlighted. They also cover a text made transparent and the cases where no text is selected.
 */
#include "OverlayObjectsSupport.h"
#include "common/HexColor.h"
#include "common/NameTables.h"
#include "editor/EditorFlags.h"
#include "gfx/Font.h"
#include "kits/StickerView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/Slider.h"
#include "ui/TextView.h"

#include <memory>
#include <string>

using namespace lumora;

namespace {

class EditorTextStylingTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        overlay_objects::clearPlacementFlags();
        editor = openEditor(writeClip("clip.mov", false), 0);
        // ASSERT in SetUp stops the test before its body when the strips never fill or the app's
        // resources are missing.
        ASSERT_TRUE(pumpUntil([&] { return overlay_objects::objectStripsBuilt(*editor); }));
        ASSERT_TRUE(overlay_objects::appResourcesPresent());
    }
    void TearDown() override {
        overlay_objects::clearPlacementFlags();
        EditorTest::TearDown();
    }

    // Runs the whole entry path, start, set text and the done handler with no sender, and returns
    // the text it placed.
    std::shared_ptr<kits::StickerView> typeText(const std::string& text) {
        editor->startTextEntry();
        editor->textBox->setText(text);
        editor->textviewdoneBtn(nullptr);
        return lastOf(editor->allTxtStickerView);
    }
    std::shared_ptr<kits::StickerView> placeSticker() {
        // Tapping sticker row 0 places a picture sticker.
        editor->stickerButtonTapped(button(*editor->stickerScrollView, 0));
        return lastOf(editor->allStickerView);
    }
    static std::shared_ptr<kits::StickerView>
    lastOf(const std::vector<std::shared_ptr<kits::StickerView>>& list) {
        // Records a failure and returns null, so a test whose placement failed reports why instead
        // of reading from an empty list.
        if (list.empty()) {
            ADD_FAILURE() << "nothing was placed";
            return nullptr;
        }
        return list.back();
    }
    static ui::Label& labelOf(kits::StickerView& object) {
        ui::Label* label = overlay_objects::labelOf(object);
        EXPECT_TRUE(label);
        return *label;
    }
    static ui::Button* button(ui::ScrollView& strip, size_t row) {
        return overlay_objects::stripButton(strip, row);
    }
    // A loadable font other than the one new texts get.
    size_t otherFontRow() const {
        for (size_t row = 0; row < editor->fontArr.size(); ++row)
            if (editor->fontArr[row] != "Poppins-Bold" &&
                gfx::Font::named(editor->fontArr[row], 10))
                return row;
        ADD_FAILURE() << "no font of the strip loads";
        return 0;
    }
    void tapFont(size_t row) { editor->fontbuttonTapped(button(*editor->fontScrollView, row)); }
    void tapColor(size_t row) { editor->colorbuttonTapped(button(*editor->colorScrollView, row)); }
    void slideOpacity(float value) {
        // Setting the value does not run the slider's handler here, so the value-changed action is
        // sent explicitly.
        editor->mainSlider->setValue(value);
        editor->mainSlider->sendActions(ui::ControlEvent::ValueChanged);
    }

    std::shared_ptr<BackplayViewController> editor;
};

TEST_F(EditorTextStylingTest, FontKeepsTheTextsSize) {
    auto text = typeText("Styled");
    size_t row = otherFontRow();
    tapFont(row);
    ui::Label& label = labelOf(*text);
    EXPECT_EQ(label.font().name(), editor->fontArr[row]);
    // The chosen face replaces the old one at the label's existing size, 50 for a freshly typed
    // text.
    EXPECT_EQ(label.font().pointSize(), 50);
    ASSERT_TRUE(editor->selectedFont);
    EXPECT_EQ(*editor->selectedFont, label.font());
}

TEST_F(EditorTextStylingTest, ColorCarriesTheLastFontToTheSelectedText) {
    auto first = typeText("First");
    size_t row = otherFontRow();
    tapFont(row);
    auto second = typeText("Second");
    // A smaller label keeps its own size under the carried font.
    labelOf(*second).setFont(labelOf(*second).font().withSize(30));

    tapColor(5);

    // The expected colour is built from the same hex table the strip reads, row 5 at full alpha.
    gfx::Color color = colorWithHexString(colorHexCodes()[5], 1.0);
    EXPECT_EQ(labelOf(*second).textColor(), color);
    EXPECT_EQ(labelOf(*second).font().name(), editor->fontArr[row]);
    EXPECT_EQ(labelOf(*second).font().pointSize(), 30);
    // The first text was not selected when the colour was tapped, so it keeps the white new texts
    // get.
    EXPECT_EQ(labelOf(*first).textColor(), gfx::Color::white());
    EXPECT_EQ(editor->txtColor, color);
}

TEST_F(EditorTextStylingTest, FontStripMarksTheSelectedTextsFont) {
    // Collects every font row drawn with the black highlight fill; the tests expect either none or
    // exactly one.
    auto marked = [&] {
        std::vector<size_t> rows;
        for (size_t row = 0; row < editor->fontArr.size(); ++row)
            if (button(*editor->fontScrollView, row)->backgroundColor() == gfx::Color::black())
                rows.push_back(row);
        return rows;
    };
    auto first = typeText("First");
    // A new text wears a face the strip does not offer.
    EXPECT_EQ(marked(), std::vector<size_t>{});
    size_t row = otherFontRow();
    tapFont(row);
    EXPECT_EQ(marked(), std::vector<size_t>{row});
    auto second = typeText("Second");
    EXPECT_EQ(marked(), std::vector<size_t>{});
    // Selecting the first text again brings back the highlight on the font that text wears.
    editor->stickerViewDidTap(*first);
    EXPECT_EQ(marked(), std::vector<size_t>{row});
    EXPECT_EQ(button(*editor->fontScrollView, row)->currentTitleColor(), gfx::Color::white());
    // A picture sticker leaves the strip as it was.
    placeSticker();
    EXPECT_EQ(marked(), std::vector<size_t>{row});
}

TEST_F(EditorTextStylingTest, FirstColorMakesTheTextBlack) {
    auto text = typeText("Dark");
    tapColor(0);
    EXPECT_EQ(labelOf(*text).textColor(), (gfx::Color{0, 0, 0, 1}));
}

TEST_F(EditorTextStylingTest, TransparentTextStaysSelectable) {
    auto text = typeText("Ghost");
    // Opacity 0 hides the label but leaves the object in the overlay and able to take a tap.
    slideOpacity(0);
    EXPECT_EQ(labelOf(*text).alpha(), 0);
    auto picture = placeSticker();
    editor->stickerViewDidTap(*text);
    EXPECT_EQ(editor->selectedStickerView(), text);
    EXPECT_EQ(text->superview(), editor->overlayView.get());
    slideOpacity(0.4f);
    EXPECT_FLOAT_EQ(float(labelOf(*text).alpha()), 0.4f);
    // Only the selected text's label changes alpha; the picture sticker stays at 1.
    EXPECT_EQ(picture->alpha(), 1);
}

TEST_F(EditorTextStylingTest, WithoutASelectedTextOnlyTheHighlightChanges) {
    // NothingPlaced has no objects, OnlyPictures one picture, PictureSelected a text followed by a
    // picture, and TextClosed a text that was selected and then closed.
    enum class Scene { NothingPlaced, OnlyPictures, PictureSelected, TextClosed };
    for (Scene scene :
         {Scene::NothingPlaced, Scene::OnlyPictures, Scene::PictureSelected, Scene::TextClosed}) {
        SCOPED_TRACE(int(scene));
        // Both lists are emptied each pass so objects from the previous scene do not count as
        // placed.
        editor->allStickerView.clear();
        editor->allTxtStickerView.clear();
        std::shared_ptr<kits::StickerView> text;
        if (scene == Scene::PictureSelected || scene == Scene::TextClosed)
            text = typeText("Untouched");
        if (scene != Scene::NothingPlaced)
            placeSticker();
        if (scene == Scene::TextClosed) {
            editor->stickerViewDidTap(*text);
            text->close();
        }
        // Snapshots the editor's remembered font and colour so the taps below can be shown to
        // leave them unchanged.
        std::optional<gfx::Font> fontBefore = editor->selectedFont;
        gfx::Color colorBefore = editor->txtColor;

        size_t row = otherFontRow();
        tapFont(row);
        tapColor(7);
        slideOpacity(0.2f);

        EXPECT_EQ(editor->selectedFont, fontBefore);
        EXPECT_EQ(editor->txtColor, colorBefore);
        ui::Button* font = button(*editor->fontScrollView, row);
        // The strip highlights still move, only the text styling is skipped.
        EXPECT_EQ(font->backgroundColor(), gfx::Color::black());
        EXPECT_EQ(button(*editor->colorScrollView, 7)->layerLook().borderColor,
                  gfx::Color::black());
        if (text) {
            ui::Label& label = labelOf(*text);
            EXPECT_EQ(label.textColor(), gfx::Color::white());
            EXPECT_EQ(label.font().name(), "Poppins-Bold");
            EXPECT_EQ(label.alpha(), 1);
        }
        for (const auto& object : editor->allStickerView)
            EXPECT_EQ(object->alpha(), 1);
    }
}

} // namespace
