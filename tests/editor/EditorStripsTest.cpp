/*
 * Checks the five option strips the editor builds after it loads: backgrounds, filters, stickers,
 * fonts and colours. Each test opens an editor on a small clip and waits until every strip holds
 * its full count of subviews. It then reads the buttons back in subview order, checking their
 * frames, tags, contents and the highlight a tap leaves. One test renders the window headlessly
 * and measures pixel brightness to see whether a chosen colour swatch is visibly marked. The last
 * test drops the editor before its queued strip work has run and checks that nothing keeps it
 * alive.
 */
#include "EditorTestSupport.h"
#include "common/NameTables.h"
#include "host/HeadlessHost.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"

#include <cmath>
#include <vector>

using namespace lumora;

namespace {

class EditorStripsTest : public EditorTest {
protected:
    // The strips fill in after loading, not inside it, so this pumps the main queue until
    // stripsBuilt holds; EXPECT_TRUE lets a timeout fail the test while the editor is still
    // returned.
    std::shared_ptr<BackplayViewController> openWithStrips() {
        auto editor = openEditor(writeClip("clip.mov", false), 0);
        EXPECT_TRUE(pumpUntil([&] { return stripsBuilt(*editor); }));
        return editor;
    }

    // Each strip is done only when its subview count equals its row count, the same counts the
    // frame test expects (25, 37, 42, 64, 108).
    static bool stripsBuilt(BackplayViewController& editor) {
        return editor.frameScrollView->subviews().size() == 25 &&
               editor.filterScrollView->subviews().size() == 37 &&
               editor.stickerScrollView->subviews().size() == 42 &&
               editor.fontScrollView->subviews().size() == 64 &&
               editor.colorScrollView->subviews().size() == 108;
    }

    // Keeps subview order and yields a null entry for any subview that is not a button, so index i
    // is still row i and a stray view shows up as a null check failure.
    static std::vector<ui::Button*> buttons(ui::ScrollView& strip) {
        std::vector<ui::Button*> found;
        for (const auto& subview : strip.subviews())
            found.push_back(dynamic_cast<ui::Button*>(subview.get()));
        return found;
    }
};

TEST_F(EditorStripsTest, StripsHoldOneButtonPerRowLeftToRightWithTheirWidths) {
    auto editor = openWithStrips();
    // One row of the table: the strip's counter field, its row count, the buttons' y, width and
    // height, the step between button origins, and the expected content width.
    struct Case {
        const char* strip;
        ui::ScrollView* view;
        int64_t counter;
        size_t rows;
        double y, width, height, step, contentWidth;
    };
    BackplayViewController& e = *editor;
    // Content width is rows times step: backgrounds 25 × 69 = 1725, filters 37 × 61 = 2257,
    // stickers 42 × 88 = 3696, fonts 64 × 90 = 5760, colours 108 × 48 = 5184.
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
        // The counter holds the last row's index, not the row count.
        EXPECT_EQ(c.counter, int64_t(c.rows) - 1);
        EXPECT_DOUBLE_EQ(c.view->contentSize().width, c.contentWidth);
        EXPECT_DOUBLE_EQ(c.view->contentSize().height, c.y);
        auto row = buttons(*c.view);
        ASSERT_EQ(row.size(), c.rows);
        for (size_t i = 0; i < row.size(); ++i) {
            ASSERT_TRUE(row[i]);
            EXPECT_EQ(row[i]->tag(), int(i));
            // Buttons start 5 points in and advance by step, so colours row 2 sits at x = 5 + 48 ×
            // 2 = 101.
            EXPECT_EQ(row[i]->frame(), (gfx::Rect{5 + c.step * double(i), c.y, c.width, c.height}));
        }
        // The strip fills its panel's container.
        EXPECT_EQ(c.view->frame().size, c.view->superview()->bounds().size);
    }
    // The last background, row 24, sits at 5 + 69 × 24 = 1661, which pins the step arithmetic to a
    // concrete value.
    EXPECT_DOUBLE_EQ(buttons(*e.frameScrollView).back()->frame().origin.x, 1661);
}

TEST_F(EditorStripsTest, ButtonsShowTheirRowsContent) {
    auto editor = openWithStrips();
    auto backgrounds = buttons(*editor->frameScrollView);
    EXPECT_TRUE(backgrounds[1]->image(ui::ControlStateNormal));
    auto filters = buttons(*editor->filterScrollView);
    // Filter row 0 shows the "NONE" image as its background, compared by pixel width, while the
    // other strips are checked through their image, border, title or fill.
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
    // A tap moves the black-fill, white-title highlight from font row 0, the default, to the
    // tapped row and returns row 0 to a clear fill with a black title.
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
    // Two taps in a row show that the second clears the border the first drew, so only one swatch
    // is ringed at a time.
    editor->colorbuttonTapped(colors[2]);
    editor->colorbuttonTapped(colors[7]);
    EXPECT_EQ(colors[2]->layerLook().borderColor, gfx::Color::clear());
    EXPECT_EQ(colors[7]->layerLook().borderColor, gfx::Color::black());
}

// How bright a pixel looks, 0 to 255.
double luma(gfx::Rgba8 pixel) {
    // The weights sum to 1, so white gives 255 and black 0; pure red (255, 0, 0) gives about 76.
    return 0.299 * pixel.r + 0.587 * pixel.g + 0.114 * pixel.b;
}

// Two shades the eye tells apart at a glance.
bool standsOut(gfx::Rgba8 a, gfx::Rgba8 b) {
    // The threshold is a quarter of the range; black against that red differs by about 76 and
    // counts, but two mid greys 40 apart do not.
    return std::abs(luma(a) - luma(b)) >= 64;
}

// What the rendered window shows of a swatch at the middle of each side,
// walking in from the panel.
struct SwatchEdges {
    // The swatch's outermost pixels stand out from the panel beside them,
    // on every side: its outline does not melt into the panel.
    bool outlineShows = true;
    // Within the outer few points some pixel stands out from the swatch's
    // own colour, on every side: a ring is drawn on it.
    bool ringShows = true;
};

// Reads four probes, one at the middle of each side of the swatch, from a window render. Outline
// compares the outermost pixel with the one just outside it, and ring looks inward for any pixel
// that differs from the swatch's centre colour.
SwatchEdges edgesOf(const gfx::Image& shown, const ui::View& swatch) {
    gfx::Rect frame = swatch.frame();
    // The frame is in the strip's content coordinates, so its origin is converted to window
    // coordinates (nullptr target) to match the rendered image, which already reflects the strip's
    // scroll offset.
    gfx::Point origin = swatch.superview()->convertPointTo(frame.origin, nullptr);
    int left = int(origin.x), top = int(origin.y);
    // Right and bottom are the last pixels inside the swatch, hence the minus one; a 38-point
    // swatch at left L has right L + 37 and midX L + 18.
    int right = left + int(frame.width()) - 1, bottom = top + int(frame.height()) - 1;
    int midX = (left + right) / 2, midY = (top + bottom) / 2;
    gfx::Rgba8 own = shown.pixel(midX, midY);
    struct Side {
        int x, y, dx, dy; // the outermost pixel and the step inwards
    };
    SwatchEdges edges;
    // dx and dy point inward, so stepping back by them lands one pixel outside the swatch, on the
    // panel.
    for (Side side : {Side{left, midY, 1, 0}, Side{right, midY, -1, 0}, Side{midX, top, 0, 1},
                      Side{midX, bottom, 0, -1}}) {
        // The strip's gap lies beside the swatch; its top and bottom only
        // leave a point of panel, which is close enough.
        gfx::Rgba8 panel = shown.pixel(side.x - side.dx, side.y - side.dy);
        edges.outlineShows &= standsOut(shown.pixel(side.x, side.y), panel);
        bool ring = false;
        // Insets 0 to 5 cover the outer six pixels; one pixel that stands out from the centre
        // colour is enough for that side.
        for (int inset = 0; inset < 6; ++inset)
            ring |= standsOut(shown.pixel(side.x + inset * side.dx, side.y + inset * side.dy), own);
        edges.ringShows &= ring;
    }
    return edges;
}

TEST_F(EditorStripsTest, TheChosenSwatchIsMarkedVisiblyWhateverItsColour) {
    auto editor = openWithStrips();
    auto colors = buttons(*editor->colorScrollView);
    host::HeadlessHost host;
    host.show(editor);
    // Places the panel holding the strips at bottom 0 and lays out at once, so frames read in
    // edgesOf match what render draws.
    editor->textAdjustViewBottomConstraint->setConstant(0);
    editor->view()->layoutIfNeeded();
    struct Case {
        const char* name;
        size_t row;
    };
    // The colours cover dark, light, saturated and two greens, so a mark that relies on one
    // contrast fails on one of them.
    for (const Case& c : {Case{"black", 0}, Case{"white", 50}, Case{"red", 2},
                          Case{"pale green", 3}, Case{"dark green", 8}}) {
        SCOPED_TRACE(c.name);
        ui::Button* chosen = colors[c.row];
        // Row + 1 exists for every row here, the highest being 51 of 108.
        ui::Button* neighbour = colors[c.row + 1];
        // Scrolls so the chosen swatch starts 15 points into the visible strip, keeping it and its
        // right neighbour on screen and leaving panel pixels to its left.
        editor->colorScrollView->setContentOffset({chosen->frame().x() - 15, 0});
        editor->colorbuttonTapped(chosen);
        gfx::Image shown = host.render(1);
        SwatchEdges marked = edgesOf(shown, *chosen);
        EXPECT_TRUE(marked.outlineShows);
        EXPECT_TRUE(marked.ringShows);
        // The swatch beside it carries no ring.
        EXPECT_FALSE(edgesOf(shown, *neighbour).ringShows);
    }
}

TEST_F(EditorStripsTest, TappingTheLastStickerScrollsItAsFarAsTheContentAllows) {
    auto editor = openWithStrips();
    auto stickers = buttons(*editor->stickerScrollView);
    editor->stickerButtonTapped(stickers.back());
    // The tap scrolls with an animation, so the run loop is advanced before the offset is read.
    foundation::RunLoop::main().advance(1);
    EXPECT_DOUBLE_EQ(editor->stickerScrollView->contentOffset().x,
                     editor->stickerScrollView->maximumContentOffset().x);
    // A middle one sits in the middle.
    editor->stickerButtonTapped(stickers[20]);
    foundation::RunLoop::main().advance(1);
    gfx::Rect shown = editor->stickerScrollView->bounds();
    // Row 20 sits at 5 + 88 × 20 = 1765 with width 78, so centring it needs a bounds midX of 1804;
    // the content is wide enough not to clamp it.
    EXPECT_NEAR(stickers[20]->frame().midX(), shown.midX(), 1e-9);
}

TEST_F(EditorStripsTest, QueuedButtonsNeitherKeepAGoneEditorNorTouchIt) {
    auto editor = openEditor(writeClip("clip.mov", false), 0);
    std::weak_ptr<BackplayViewController> weak = editor;
    editor.reset();
    EXPECT_TRUE(weak.expired());
    // The queued makers run and find nothing to build into.
    for (int i = 0; i < 50; ++i) {
        // Sleeping between passes gives work running off the main queue time to post back, so the
        // later passes run those queued makers too.
        foundation::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(weak.expired());
}

} // namespace
