#include "EditorTestSupport.h"
#include "common/NameTables.h"
#include "host/HeadlessHost.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"

#include <vector>

using namespace lumora;

namespace {

class EditorStripsTest : public EditorTest {
protected:
    std::shared_ptr<BackplayViewController> openWithStrips() {
        auto editor = openEditor(writeClip("clip.mov", false), 0);
        EXPECT_TRUE(pumpUntil([&] { return stripsBuilt(*editor); }));
        return editor;
    }

    static bool stripsBuilt(BackplayViewController& editor) {
        return editor.frameScrollView->subviews().size() == 25 &&
               editor.filterScrollView->subviews().size() == 37 &&
               editor.stickerScrollView->subviews().size() == 42 &&
               editor.fontScrollView->subviews().size() == 64 &&
               editor.colorScrollView->subviews().size() == 108;
    }

    static std::vector<ui::Button*> buttons(ui::ScrollView& strip) {
        std::vector<ui::Button*> found;
        for (const auto& subview : strip.subviews())
            found.push_back(dynamic_cast<ui::Button*>(subview.get()));
        return found;
    }
};

TEST_F(EditorStripsTest, StripsHoldOneButtonPerRowLeftToRightWithTheirWidths) {
    auto editor = openWithStrips();
    struct Case {
        const char* strip;
        ui::ScrollView* view;
        int64_t counter;
        size_t rows;
        double y, width, height, step, contentWidth;
    };
    BackplayViewController& e = *editor;
    for (const Case& c : {
             Case{"backgrounds", e.frameScrollView.get(), e.frameScrollViewCount, 25, 1, 59, 78, 69,
                  1725},
             Case{"filters", e.filterScrollView.get(), e.filterScrollViewCount, 37, 1, 53, 71, 61,
                  2257},
             Case{"stickers", e.stickerScrollView.get(), e.stickerScrollViewCount, 42, 1, 78, 78,
                  88, 3696},
             Case{"fonts", e.fontScrollView.get(), e.fontScrollViewCount, 64, 12, 80, 30, 90, 5760},
             Case{"colours", e.colorScrollView.get(), e.colorScrollViewCount, 108, 1, 38, 38, 48,
                  5184},
         }) {
        SCOPED_TRACE(c.strip);
        EXPECT_EQ(c.counter, int64_t(c.rows) - 1);
        EXPECT_DOUBLE_EQ(c.view->contentSize().width, c.contentWidth);
        EXPECT_DOUBLE_EQ(c.view->contentSize().height, c.y);
        auto row = buttons(*c.view);
        ASSERT_EQ(row.size(), c.rows);
        for (size_t i = 0; i < row.size(); ++i) {
            ASSERT_TRUE(row[i]);
            EXPECT_EQ(row[i]->tag(), int(i));
            EXPECT_EQ(row[i]->frame(), (gfx::Rect{5 + c.step * double(i), c.y, c.width, c.height}));
        }
        // The strip fills its panel's container.
        EXPECT_EQ(c.view->frame().size, c.view->superview()->bounds().size);
    }
    EXPECT_DOUBLE_EQ(buttons(*e.frameScrollView).back()->frame().origin.x, 1661);
}

TEST_F(EditorStripsTest, ButtonsShowTheirRowsContent) {
    auto editor = openWithStrips();
    auto backgrounds = buttons(*editor->frameScrollView);
    EXPECT_TRUE(backgrounds[1]->image(ui::ControlStateNormal));
    auto filters = buttons(*editor->filterScrollView);
    auto none = gfx::Image::named("NONE");
    ASSERT_TRUE(none);
    ASSERT_TRUE(filters[0]->backgroundImage(ui::ControlStateNormal));
    EXPECT_EQ(filters[0]->backgroundImage(ui::ControlStateNormal)->pixelWidth(),
              none->pixelWidth());
    auto stickers = buttons(*editor->stickerScrollView);
    EXPECT_TRUE(stickers[0]->image(ui::ControlStateNormal));
    EXPECT_EQ(stickers[0]->layerLook().borderWidth, 1);
    EXPECT_EQ(stickers[0]->layerLook().borderColor, gfx::Color::white());
    auto fonts = buttons(*editor->fontScrollView);
    EXPECT_EQ(fonts[3]->currentTitle(), " Reverse ");
    EXPECT_EQ(fonts[3]->titleLabel()->font().name(), editor->fontArr[3]);
    auto colors = buttons(*editor->colorScrollView);
    EXPECT_EQ(colors[0]->backgroundColor(), gfx::Color::rgb(0, 0, 0));
    EXPECT_EQ(colors[1]->backgroundColor(), gfx::Color::rgb(255, 71, 126));
}

TEST_F(EditorStripsTest, TapsHighlightTheTappedButtonOnly) {
    auto editor = openWithStrips();
    auto fonts = buttons(*editor->fontScrollView);
    EXPECT_EQ(fonts[0]->backgroundColor(), gfx::Color::black());
    EXPECT_EQ(fonts[0]->currentTitleColor(), gfx::Color::white());
    editor->fontbuttonTapped(fonts[5]);
    EXPECT_EQ(fonts[0]->backgroundColor(), gfx::Color::clear());
    EXPECT_EQ(fonts[0]->currentTitleColor(), gfx::Color::black());
    EXPECT_EQ(fonts[5]->backgroundColor(), gfx::Color::black());
    EXPECT_EQ(fonts[5]->currentTitleColor(), gfx::Color::white());

    auto stickers = buttons(*editor->stickerScrollView);
    editor->stickerButtonTapped(stickers[4]);
    EXPECT_EQ(stickers[0]->layerLook().borderColor, gfx::Color::clear());
    EXPECT_EQ(stickers[4]->layerLook().borderColor, gfx::Color::black());
    EXPECT_EQ(stickers[4]->layerLook().borderWidth, 1);

    auto colors = buttons(*editor->colorScrollView);
    editor->colorbuttonTapped(colors[2]);
    editor->colorbuttonTapped(colors[7]);
    EXPECT_EQ(colors[2]->layerLook().borderColor, gfx::Color::clear());
    EXPECT_EQ(colors[7]->layerLook().borderColor, gfx::Color::black());
}

TEST_F(EditorStripsTest, TheChosenSwatchShowsAFrameOnWhiteAndOnBlack) {
    auto editor = openWithStrips();
    auto colors = buttons(*editor->colorScrollView);
    struct Case {
        size_t row; // 50 is white, 0 black, 8 a dark green, 3 a pale green
        gfx::Color frame;
    };
    for (const Case& c : {Case{50, gfx::Color::black()}, Case{0, gfx::Color::white()},
                          Case{8, gfx::Color::white()}, Case{3, gfx::Color::black()}}) {
        SCOPED_TRACE(c.row);
        editor->colorbuttonTapped(colors[c.row]);
        EXPECT_EQ(colors[c.row]->layerLook().borderColor, c.frame);
        EXPECT_EQ(colors[c.row]->layerLook().borderWidth, 3);
    }
    // Drawn on screen: the white swatch's edge is dark, its middle white.
    host::HeadlessHost host;
    host.show(editor);
    editor->textAdjustViewBottomConstraint->setConstant(0);
    editor->view()->layoutIfNeeded();
    editor->colorScrollView->setContentOffset({colors[50]->frame().x() - 5, 0});
    editor->colorbuttonTapped(colors[50]);
    gfx::Image shown = host.render(1);
    gfx::Point edge = colors[50]->convertPointTo({19, 1}, nullptr);
    gfx::Point middle = colors[50]->convertPointTo({19, 19}, nullptr);
    EXPECT_LT(shown.pixel(int(edge.x), int(edge.y)).r, 60);
    EXPECT_GT(shown.pixel(int(middle.x), int(middle.y)).r, 200);
}

TEST_F(EditorStripsTest, TappingTheLastStickerScrollsItAsFarAsTheContentAllows) {
    auto editor = openWithStrips();
    auto stickers = buttons(*editor->stickerScrollView);
    editor->stickerButtonTapped(stickers.back());
    foundation::RunLoop::main().advance(1);
    EXPECT_DOUBLE_EQ(editor->stickerScrollView->contentOffset().x,
                     editor->stickerScrollView->maximumContentOffset().x);
    // A middle one sits in the middle.
    editor->stickerButtonTapped(stickers[20]);
    foundation::RunLoop::main().advance(1);
    gfx::Rect shown = editor->stickerScrollView->bounds();
    EXPECT_NEAR(stickers[20]->frame().midX(), shown.midX(), 1e-9);
}

TEST_F(EditorStripsTest, QueuedButtonsNeitherKeepAGoneEditorNorTouchIt) {
    auto editor = openEditor(writeClip("clip.mov", false), 0);
    std::weak_ptr<BackplayViewController> weak = editor;
    editor.reset();
    EXPECT_TRUE(weak.expired());
    // The queued makers run and find nothing to build into.
    for (int i = 0; i < 50; ++i) {
        foundation::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(weak.expired());
}

} // namespace
