/*
 * Tests a sticker view that wraps a content view with a margin for three corner handles (close,
 * rotate, flip). The fixture puts a 100-point picture, red on the left and blue on the right,
 * inside an overlay that starts 100 points down the screen. It gives each handle a solid square
 * image and attaches a delegate that counts callbacks. Tests drive the sticker with driver drags
 * and taps, injected pinch and rotation steps, and renders, then check its center, rotation,
 * scale, transform, handle visibility and delegate counts.
 */
#include "kits/StickerView.h"

#include "KitsTestSupport.h"
#include "gfx/Image.h"
#include "kits/StickerHandleView.h"
#include "testing/GestureInjection.h"
#include "testing/UiTestDriver.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Renderer.h"
#include "ui/TapGestureRecognizer.h"

#include <cmath>
#include <numbers>

using namespace lumora;
using kits::StickerHandle;
using kits::StickerView;
using State = ui::GestureRecognizer::State;

namespace {

// Keeps a separate count per callback, so a test can check both that one event was reported and
// that no other kind was.
struct Reports : kits::StickerViewDelegate {
    int moveBegan = 0, moveEnded = 0, rotateBegan = 0, rotateEnded = 0, taps = 0, closes = 0;
    void stickerViewDidBeginMoving(StickerView&) override { ++moveBegan; }
    void stickerViewDidEndMoving(StickerView&) override { ++moveEnded; }
    void stickerViewDidBeginRotating(StickerView&) override { ++rotateBegan; }
    void stickerViewDidEndRotating(StickerView&) override { ++rotateEnded; }
    void stickerViewDidTap(StickerView&) override { ++taps; }
    void stickerViewDidClose(StickerView&) override { ++closes; }
};

// Left half red, right half blue.
gfx::Image halvesPicture() {
    std::vector<std::uint8_t> rgba(100 * 100 * 4);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            std::uint8_t* p = &rgba[(y * 100 + x) * 4];
            // Columns 0 to 49 are red and 50 to 99 blue, so a mirror about the vertical axis
            // changes which colour a left-side sample sees.
            p[0] = x < 50 ? 255 : 0;
            p[2] = x < 50 ? 0 : 255;
            p[3] = 255;
        }
    return gfx::Image::fromStraightPixels(100, 100, rgba);
}

gfx::Image square(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> rgba(30 * 30 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    return gfx::Image::fromStraightPixels(30, 30, rgba);
}

} // namespace

class StickerViewTest : public KitsTest {
protected:
    void SetUp() override {
        KitsTest::SetUp();
        button->removeFromSuperview();
        // The overlay starts 100 points down, so the sticker's center set below is in overlay
        // coordinates, not screen ones.
        overlay = std::make_shared<ui::View>(gfx::Rect{0, 100, 390, 500});
        screen->view()->addSubview(overlay);
        auto picture = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, 100, 100});
        picture->setImage(halvesPicture());
        picture->setContentMode(ui::ContentMode::AspectFit);
        sticker = std::make_shared<StickerView>(picture);
        sticker->setCenter({195, 250});
        sticker->setDelegate(&reports);
        sticker->setImage(square(200, 0, 0), StickerHandle::Close);
        sticker->setImage(square(0, 200, 0), StickerHandle::Rotate);
        sticker->setImage(square(0, 0, 200), StickerHandle::Flip);
        overlay->addSubview(sticker);
        driver = std::make_unique<lumora::testing::UiTestDriver>(*host);
    }
    void TearDown() override {
        // Released before the base teardown, because the driver was built on the host that
        // teardown handles.
        driver.reset();
        KitsTest::TearDown();
    }

    ui::View* handle(StickerHandle which) { return &sticker->handleView(which); }

    std::shared_ptr<ui::View> overlay;
    std::shared_ptr<StickerView> sticker;
    Reports reports;
    std::unique_ptr<lumora::testing::UiTestDriver> driver;
};

TEST_F(StickerViewTest, WrapsItsContentWithRoomForTheHandles) {
    // The content is 100 wide, and one extra handle width gives half a handle of margin on each
    // side, matching the content offset of handleSize / 2 checked next.
    EXPECT_DOUBLE_EQ(sticker->bounds().width(), 100 + StickerView::handleSize);
    EXPECT_EQ(sticker->contentView()->superview(), sticker.get());
    EXPECT_EQ(sticker->contentView()->frame(),
              (gfx::Rect{StickerView::handleSize / 2, StickerView::handleSize / 2, 100, 100}));
}

TEST_F(StickerViewTest, DragMovesTheCenterByTheDrag) {
    // Dragging by (40, -25) from the center (195, 250) must land the center at (235, 225).
    ASSERT_TRUE(driver->drag(sticker.get(), {40, -25}));
    EXPECT_NEAR(sticker->center().x, 235, 1e-6);
    EXPECT_NEAR(sticker->center().y, 225, 1e-6);
    EXPECT_EQ(reports.moveBegan, 1);
    EXPECT_EQ(reports.moveEnded, 1);
}

TEST_F(StickerViewTest, RotateHandleTurnsByTheSweptAngleAndScalesByTheDistance) {
    sticker->showEditingHandles();
    const gfx::Point center = sticker->center();
    // The handle's point (15, 15), taken into overlay coordinates, is in the same space as the
    // sticker's center.
    const gfx::Point start = handle(StickerHandle::Rotate)->convertPointTo({15, 15}, overlay.get());
    struct Case {
        gfx::Point offset;
    };
    // Along the diagonal (pure scale), across it (turn and scale).
    for (const Case& c : {Case{{25, 25}}, Case{{-100, 40}}}) {
        // Resets to upright and unscaled, so each case is measured from the same start.
        sticker->setRotationAndScale(0, 1);
        ASSERT_TRUE(driver->drag(handle(StickerHandle::Rotate), c.offset));
        // Expected values come from the center-to-start and center-to-end vectors: rotation is the
        // difference of their angles and scale is the ratio of their lengths.
        const gfx::Point from{start.x - center.x, start.y - center.y};
        const gfx::Point to{from.x + c.offset.x, from.y + c.offset.y};
        EXPECT_NEAR(sticker->rotation(), std::atan2(to.y, to.x) - std::atan2(from.y, from.x), 1e-6);
        EXPECT_NEAR(sticker->scale(), std::hypot(to.x, to.y) / std::hypot(from.x, from.y), 1e-6);
        EXPECT_EQ(sticker->center(), center) << "the handle does not move the sticker";
    }
    EXPECT_EQ(reports.rotateBegan, 2);
    EXPECT_EQ(reports.rotateEnded, 2);
    EXPECT_EQ(reports.moveBegan, 0);
    EXPECT_EQ(reports.taps, 0);
}

TEST_F(StickerViewTest, TwoFingersPinchAndTurnIt) {
    // Pinch steps multiply: 1.5 × 2.0 × 1.0 gives the 3.0 checked below.
    ASSERT_TRUE(lumora::testing::injectPinch(*sticker, 1.5, State::Began));
    ASSERT_TRUE(lumora::testing::injectPinch(*sticker, 2.0, State::Changed));
    ASSERT_TRUE(lumora::testing::injectPinch(*sticker, 1.0, State::Ended));
    EXPECT_NEAR(sticker->scale(), 3.0, 1e-9);
    // Rotation steps add the same way: 0.5 then 0.25 ends at 0.75 radians.
    ASSERT_TRUE(lumora::testing::injectRotation(*sticker, 0.5, State::Began));
    ASSERT_TRUE(lumora::testing::injectRotation(*sticker, 0.25, State::Ended));
    EXPECT_NEAR(sticker->rotation(), 0.75, 1e-9);
    const gfx::AffineTransform expected = gfx::AffineTransform::makeScale(3, 3).rotatedBy(0.75);
    EXPECT_NEAR(sticker->transform().a, expected.a, 1e-9);
    EXPECT_NEAR(sticker->transform().b, expected.b, 1e-9);
    // The handles keep their size on screen.
    EXPECT_NEAR(handle(StickerHandle::Close)->transform().a, 1.0 / 3, 1e-9);
}

TEST_F(StickerViewTest, ScaleNeverReachesZero) {
    // A requested scale of zero is raised to minimumScale, so the transform stays invertible.
    sticker->setRotationAndScale(0, 0);
    EXPECT_DOUBLE_EQ(sticker->scale(), StickerView::minimumScale);
    EXPECT_NE(sticker->transform().determinant(), 0);
}

TEST_F(StickerViewTest, TapSelectsItAndTellsTheDelegate) {
    EXPECT_FALSE(sticker->editingHandlesShown());
    ASSERT_TRUE(driver->tap(sticker.get()));
    EXPECT_EQ(reports.taps, 1);
    EXPECT_TRUE(sticker->editingHandlesShown());
    for (StickerHandle h : {StickerHandle::Close, StickerHandle::Rotate, StickerHandle::Flip})
        EXPECT_FALSE(handle(h)->isHidden());
}

TEST_F(StickerViewTest, FirstTapOfADoubleTapIsReported) {
    int doubles = 0;
    auto doubleTap = std::make_shared<ui::TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    doubleTap->addTarget([&](ui::GestureRecognizer&) { ++doubles; });
    sticker->addGestureRecognizer(doubleTap);
    // With a double-tap recognizer attached, the first tap is still reported right away.
    ASSERT_TRUE(driver->tap(sticker.get()));
    EXPECT_EQ(reports.taps, 1);
    // The second tap completes the double tap, and whether it also counts as a single tap is left
    // open, hence at least one.
    driver->pump(0.1);
    ASSERT_TRUE(driver->tap(sticker.get()));
    EXPECT_EQ(doubles, 1);
    EXPECT_GE(reports.taps, 1);
}

TEST_F(StickerViewTest, HandlesAndBorderShowOnlyWhileSelected) {
    auto shown = [&] {
        int visible = 0;
        for (StickerHandle h : {StickerHandle::Close, StickerHandle::Rotate, StickerHandle::Flip})
            visible += handle(h)->isHidden() ? 0 : 1;
        return visible;
    };
    EXPECT_EQ(shown(), 0);
    sticker->showEditingHandles();
    EXPECT_EQ(shown(), 3);
    // Turning flip off hides the flip handle even while the other two are shown.
    sticker->setFlipEnabled(false);
    EXPECT_EQ(shown(), 2);
    sticker->hideEditingHandles();
    EXPECT_EQ(shown(), 0);
    // Hidden handles leave no trace in a render: the corner is transparent.
    const gfx::Image picture = ui::renderToImage(*sticker, 1);
    EXPECT_EQ(picture.pixel(2, 2).a, 0);
    // A hidden close handle does not take the tap, so no close is reported.
    EXPECT_FALSE(driver->tap(handle(StickerHandle::Close)));
    EXPECT_EQ(reports.closes, 0);
}

TEST_F(StickerViewTest, CloseRemovesItAndTellsTheDelegateOnce) {
    sticker->showEditingHandles();
    std::weak_ptr<StickerView> watched = sticker;
    ASSERT_TRUE(driver->tap(handle(StickerHandle::Close)));
    // The handle tap detaches the sticker and is not also reported as a sticker tap.
    EXPECT_EQ(sticker->superview(), nullptr);
    EXPECT_EQ(reports.closes, 1);
    EXPECT_EQ(reports.taps, 0);
    // A further second of run loop brings no repeated close report.
    driver->pump(1);
    EXPECT_EQ(reports.closes, 1);
}

TEST_F(StickerViewTest, FlipMirrorsTheContent) {
    // Content begins half a handle in, so the sample 10 points into the content at mid height
    // falls in its red left half.
    const double inside = StickerView::handleSize / 2;
    auto leftPixel = [&] {
        return ui::renderToImage(*sticker, 1)
            .pixel(static_cast<int>(inside + 10), static_cast<int>(inside + 50));
    };
    EXPECT_GT(leftPixel().r, 200);
    sticker->showEditingHandles();
    ASSERT_TRUE(driver->tap(handle(StickerHandle::Flip)));
    EXPECT_TRUE(sticker->isFlipped());
    EXPECT_GT(leftPixel().b, 200);
    EXPECT_LT(leftPixel().r, 50);
    sticker->flip();
    EXPECT_GT(leftPixel().r, 200);
}

TEST_F(StickerViewTest, ATextStickerKeepsItsLabelAsContent) {
    auto label = std::make_shared<ui::Label>(gfx::Rect{40, 30, 310, 60});
    label->setText("Hello");
    label->setTag(7);
    auto text = std::make_shared<StickerView>(label);
    // The sticker carries the label's tag too, so the search starts from contentView to reach the
    // label rather than the sticker.
    text->setTag(7);
    EXPECT_EQ(text->contentView()->viewWithTag(7), label.get());
    EXPECT_DOUBLE_EQ(text->frame().width(), 310 + StickerView::handleSize);
}
