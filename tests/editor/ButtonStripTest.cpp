/*
 * Tests for ButtonStrip, which fills a scroll view with one button per row, made by a caller's
 * maker and attached to a container. A loader walks the rows off the main queue and queues each
 * maker call onto it; the rows are placed side by side, and the last row index is written to a
 * caller's counter. Choosing a button marks it in the strip's Mark style and unmarks the one
 * before. Some strips also scroll the chosen button towards the middle. Rows still queued when the
 * strip is destroyed are dropped without being made.
 */
#include "editor/ButtonStrip.h"

#include "EditorTestSupport.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"

#include <chrono>
#include <thread>
#include <vector>

using namespace lumora;

namespace {

using Mark = ButtonStrip::Mark;
using Scroll = ButtonStrip::Scroll;

// Twenty buttons 40 points wide, 10 apart, in a strip 200 points wide: the
// content is 1000 points wide and scrolls at most 800.
constexpr ButtonStrip::Geometry geometry{1, 40, 40, 10, 5};
constexpr size_t rowCount = 20;

struct Look {
    gfx::Color border;
    double borderWidth;
    std::optional<gfx::Color> background;
    gfx::Color title;
    friend bool operator==(const Look&, const Look&) = default;
};

Look lookOf(const ui::Button& button) {
    return {button.layerLook().borderColor, button.layerLook().borderWidth,
            button.backgroundColor(), button.currentTitleColor()};
}

// The white rings drawn inside a button, which take no touches.
int innerRings(const ui::Button& button) {
    int rings = 0;
    for (const auto& subview : button.subviews()) {
        const ui::LayerLook& look = subview->layerLook();
        // A ring counts only if it has a white border of some width and takes no touches.
        if (look.borderColor == gfx::Color::white() && look.borderWidth > 0 &&
            !subview->isUserInteractionEnabled())
            ++rings;
    }
    return rings;
}

class ButtonStripTest : public EditorTest {
protected:
    // A strip of `rowCount` buttons in the swatch colour, built through its
    // loader; taps are recorded.
    std::unique_ptr<ButtonStrip> buildStrip(Mark mark, Scroll scroll,
                                            gfx::Color swatch = gfx::Color::white()) {
        container = std::make_shared<ui::View>(gfx::Rect{0, 0, 200, 60});
        // The counter is passed to the strip, which updates it while loading. The tap handler
        // records each sender in order.
        auto strip =
            std::make_unique<ButtonStrip>(scrollView, counter, geometry, mark, scroll,
                                          [this](ui::Button* sender) { tapped.push_back(sender); });
        // Attaching gives the scroll view the container's bounds, which the first layout test
        // checks.
        EXPECT_TRUE(ButtonStrip::attach(scrollView, container.get()));
        strip->load(rowCount, [&strip = *strip, swatch](int64_t row, double& runningX,
                                                        const ButtonStrip::Geometry& g) {
            // placeButton places the button and moves runningX on for the next row; the swatch and
            // grey title are then set on top.
            auto button = strip.placeButton(row, runningX, g);
            button->setBackgroundColor(swatch);
            button->setTitleColor(gfx::Color::rgb(128, 128, 128), ui::ControlStateNormal);
        });
        // Buttons arrive in later turns of the main queue, so the test waits until all twenty are
        // there.
        EXPECT_TRUE(pumpUntil([&] { return scrollView->subviews().size() == rowCount; }));
        return strip;
    }

    ui::Button& button(size_t row) {
        return dynamic_cast<ui::Button&>(*scrollView->subviews().at(row));
    }

    std::shared_ptr<ui::View> container;
    std::shared_ptr<ui::ScrollView> scrollView = std::make_shared<ui::ScrollView>();
    int64_t counter = 0;
    std::vector<ui::Button*> tapped;
};

TEST_F(ButtonStripTest, LaysTheRowsOutLeftToRightAndCountsThem) {
    auto strip = buildStrip(Mark::BlackFrame, Scroll::Stays);
    EXPECT_EQ(scrollView->frame(), (gfx::Rect{0, 0, 200, 60}));
    // The counter ends at the last row index, 19, not at the row count.
    EXPECT_EQ(counter, int64_t(rowCount) - 1);
    EXPECT_DOUBLE_EQ(scrollView->contentSize().width, 1000);
    EXPECT_DOUBLE_EQ(scrollView->contentSize().height, 1);
    for (size_t row = 0; row < rowCount; ++row) {
        EXPECT_EQ(button(row).tag(), int(row));
        // Each button starts 5 in and 50 after the one before. For example, row 3 sits at x = 5 +
        // 150 = 155; the twenty rows span 20 * 50 = 1000.
        EXPECT_EQ(button(row).frame(), (gfx::Rect{5 + 50 * double(row), 1, 40, 40}));
        EXPECT_EQ(button(row).layerLook().cornerRadius, 5);
    }
    button(7).sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(tapped, (std::vector<ui::Button*>{&button(7)}));
}

TEST_F(ButtonStripTest, AFramingStripFramesTheChosenButtonAndUnframesTheOneBefore) {
    const gfx::Color black = gfx::Color::black(), white = gfx::Color::white();
    const gfx::Color grey = gfx::Color::rgb(128, 128, 128);
    struct Case {
        const char* name;
        Mark mark;
        gfx::Color swatch;
        gfx::Color frame;
        double width;
        double widthBefore; // of the button chosen before
    };
    for (const Case& c : {
             // In every framing style the chosen button's background and title keep the maker's
             // colours. Only the frame differs. BlackFrame leaves the previous button a clear
             // border of width 1, BlackFrameUnframingOthers sets it to 0, and DoubleRing keeps
             // width 2.
             Case{"black frame", Mark::BlackFrame, white, black, 1, 1},
             Case{"others unframed", Mark::BlackFrameUnframingOthers, white, black, 1, 0},
             Case{"rings on a light swatch", Mark::DoubleRing, white, black, 2, 2},
             Case{"rings on a dark swatch", Mark::DoubleRing, black, black, 2, 2},
         }) {
        SCOPED_TRACE(c.name);
        scrollView = std::make_shared<ui::ScrollView>();
        auto strip = buildStrip(c.mark, Scroll::Stays, c.swatch);
        // Choosing 2 and then 5 shows both the marking of the new choice and the unmarking of the
        // old one.
        strip->choose(button(2));
        strip->choose(button(5));
        Look chosen{c.frame, c.width, c.swatch, grey};
        Look before{gfx::Color::clear(), c.widthBefore, c.swatch, grey};
        EXPECT_EQ(lookOf(button(5)), chosen);
        EXPECT_EQ(lookOf(button(2)), before);
        // DoubleRing adds one inner ring to the chosen button and removes it from the one before.
        EXPECT_EQ(innerRings(button(5)), c.mark == Mark::DoubleRing ? 1 : 0);
        EXPECT_EQ(innerRings(button(2)), 0);
        // Marking by a rule marks exactly the buttons it picks.
        strip->markWhere([](const ui::Button& b) { return b.tag() == 2; });
        EXPECT_EQ(lookOf(button(2)), chosen);
        EXPECT_EQ(lookOf(button(5)), before);
        EXPECT_EQ(innerRings(button(2)), c.mark == Mark::DoubleRing ? 1 : 0);
        EXPECT_EQ(innerRings(button(5)), 0);
    }
}

TEST_F(ButtonStripTest, AnInvertingStripTurnsOnlyTheChosenButtonBlack) {
    auto strip = buildStrip(Mark::Inverted, Scroll::Stays);
    strip->choose(button(2));
    strip->choose(button(5));
    // Inverting overrides the maker's swatch and grey title: the chosen button becomes black with
    // a white title.
    EXPECT_EQ(button(5).backgroundColor(), gfx::Color::black());
    EXPECT_EQ(button(5).currentTitleColor(), gfx::Color::white());
    for (size_t row : {size_t(0), size_t(2), rowCount - 1}) {
        SCOPED_TRACE(row);
        // Every other button gets a clear background, a black title and no border.
        EXPECT_EQ(button(row).backgroundColor(), gfx::Color::clear());
        EXPECT_EQ(button(row).currentTitleColor(), gfx::Color::black());
        EXPECT_EQ(button(row).layerLook().borderWidth, 0);
    }
}

TEST_F(ButtonStripTest, ACenteringStripBringsTheChosenButtonToTheMiddleAsFarAsItCan) {
    struct Case {
        const char* name;
        Scroll scroll;
        size_t row;
        double offset;
    };
    for (const Case& c : {
             Case{"first stays at the start", Scroll::CentersChosen, 0, 0},
             Case{"middle one centred", Scroll::CentersChosen, 10, 425},
             Case{"last stops at the end", Scroll::CentersChosen, 19, 800},
             Case{"a strip that stays", Scroll::Stays, 10, 0},
         }) {
        SCOPED_TRACE(c.name);
        scrollView = std::make_shared<ui::ScrollView>();
        auto strip = buildStrip(Mark::BlackFrame, c.scroll);
        strip->choose(button(c.row));
        // A second of the main loop lets any scrolling finish before the offset is read.
        foundation::RunLoop::main().advance(1);
        EXPECT_DOUBLE_EQ(scrollView->contentOffset().x, c.offset);
    }
}

TEST_F(ButtonStripTest, RowsQueuedForAGoneStripAreNeverMade) {
    int made = 0;
    // Every queued row holds a copy of the maker, and with it the token.
    auto token = std::make_shared<int>();
    {
        ButtonStrip strip(scrollView, counter, geometry, Mark::BlackFrame, Scroll::Stays, {});
        strip.load(rowCount,
                   [&made, token](int64_t, double&, const ButtonStrip::Geometry&) { ++made; });
        // The walk runs off the main queue: wait until it has queued them all.
        for (int i = 0; i < 5000 && token.use_count() != long(rowCount) + 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Twenty queued rows plus the test's own reference give 21 owners of the token.
        ASSERT_EQ(token.use_count(), long(rowCount) + 1);
    }
    // The strip is gone before the queue runs, so the queued rows release the maker without
    // calling it, and the token drops back to one owner.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(ButtonStripTest, NoContainerPlacesNothing) {
    // Attaching to a null container fails and leaves the scroll view without a superview.
    EXPECT_FALSE(ButtonStrip::attach(scrollView, nullptr));
    EXPECT_FALSE(scrollView->superview());
}

} // namespace
