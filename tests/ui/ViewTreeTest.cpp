/*
 * Tests the view hierarchy. It covers tag lookup order, reordering and removing subviews, moving a
 * view to a new superview, and refusing a cycle. It also checks how the frame follows center,
 * bounds and transform, and hit testing and point conversion through rotations, scales and shifted
 * bounds. The last tests cover autoresizing and the notice a view gets on entering or leaving a
 * window. Each test builds its own views with makeView and shares no state.
 */
#include "ui/View.h"
#include "ui/Window.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace lumora;
using ui::View;

namespace {
// The default tag 0 is the tag every view without a tag carries.
std::shared_ptr<View> makeView(double x, double y, double w, double h, int tag = 0) {
    auto view = std::make_shared<View>(gfx::Rect{x, y, w, h});
    view->setTag(tag);
    return view;
}

// Checks each coordinate within 1e-9, since rotating by π/2 in floating point leaves tiny errors
// instead of exact zeros.
void expectNear(gfx::Point actual, gfx::Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}
} // namespace

TEST(ViewTree, ViewWithTagTestsTheReceiverFirst) {
    auto label = makeView(0, 0, 10, 10, 7);
    auto inner = makeView(0, 0, 5, 5, 7);
    label->addSubview(inner);
    // Both views carry tag 7, and the receiver itself wins over its subview.
    EXPECT_EQ(label->viewWithTag(7), label.get());

    auto container = makeView(0, 0, 100, 100);
    auto first = makeView(0, 0, 10, 10, 3);
    auto nested = makeView(0, 0, 10, 10, 4);
    auto second = makeView(0, 0, 10, 10, 4);
    first->addSubview(nested);
    container->addSubview(first);
    container->addSubview(second);
    EXPECT_EQ(container->viewWithTag(4), nested.get()); // depth first, in order
    EXPECT_EQ(container->viewWithTag(9), nullptr);
    // Tag 0 is every untagged view's tag, the receiver's included.
    EXPECT_EQ(container->viewWithTag(0), container.get());
}

TEST(ViewTree, BringToFrontAndSendToBackReorderSubviews) {
    auto root = makeView(0, 0, 100, 100);
    auto a = makeView(0, 0, 1, 1, 1);
    auto b = makeView(0, 0, 1, 1, 2);
    auto c = makeView(0, 0, 1, 1, 3);
    root->addSubview(a);
    root->addSubview(b);
    root->addSubview(c);
    auto order = [&] {
        std::vector<int> tags;
        for (auto& v : root->subviews())
            tags.push_back(v->tag());
        return tags;
    };
    // Front means last in the subview list: [a, b, c] becomes [b, c, a], which gives tags 2, 3, 1.
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(order(), (std::vector<int>{2, 3, 1}));
    // Back means first in the list, so c moves ahead of b and a.
    root->sendSubviewToBack(c.get());
    EXPECT_EQ(order(), (std::vector<int>{3, 2, 1}));
    auto stranger = makeView(0, 0, 1, 1, 9);
    root->bringSubviewToFront(stranger.get()); // not a subview: nothing happens
    EXPECT_EQ(order(), (std::vector<int>{3, 2, 1}));
    // The view is placed just before b in the list.
    root->insertSubviewBelow(stranger, b.get());
    EXPECT_EQ(order(), (std::vector<int>{3, 9, 2, 1}));
    b->removeFromSuperview();
    EXPECT_EQ(order(), (std::vector<int>{3, 9, 1}));
    EXPECT_EQ(b->superview(), nullptr);
}

TEST(ViewTree, AddingToAnotherSuperviewMovesTheView) {
    auto one = makeView(0, 0, 10, 10);
    auto two = makeView(0, 0, 10, 10);
    auto child = makeView(0, 0, 1, 1);
    one->addSubview(child);
    two->addSubview(child);
    EXPECT_TRUE(one->subviews().empty());
    EXPECT_EQ(child->superview(), two.get());
    child->addSubview(two); // would make a cycle: refused
    EXPECT_TRUE(child->subviews().empty());
}

TEST(ViewTree, FrameFollowsCenterBoundsAndTransform) {
    auto view = makeView(10, 20, 100, 50);
    // The center is the frame's middle: (10 + 50, 20 + 25).
    EXPECT_EQ(view->center(), (gfx::Point{60, 45}));
    EXPECT_EQ(view->bounds(), (gfx::Rect{0, 0, 100, 50}));
    view->setTransform(gfx::AffineTransform::makeScale(2, 2));
    // Scaling keeps the center (60, 45) and doubles the size to 200×100, so the origin is 60 − 100
    // and 45 − 50.
    EXPECT_EQ(view->frame(), (gfx::Rect{-40, -5, 200, 100}));
    EXPECT_EQ(view->bounds().size, (gfx::Size{100, 50}));
    view->setCenter({0, 0});
    // With the center at (0, 0), the 200×100 frame starts at half its size back from it.
    EXPECT_EQ(view->frame(), (gfx::Rect{-100, -50, 200, 100}));
}

TEST(ViewTree, HitTestingFollowsTransformsAndSkipsHiddenViews) {
    auto root = makeView(0, 0, 400, 400);
    // A 100x20 bar centred at (200, 200), turned a quarter turn: it now
    // covers x 190...210, y 150...250.
    auto bar = makeView(150, 190, 100, 20);
    bar->setTransform(gfx::AffineTransform::makeRotation(M_PI / 2));
    root->addSubview(bar);
    EXPECT_EQ(root->hitTest({200, 160}), bar.get());
    // (160, 200) is outside the turned bar's x 190...210, so the root itself is hit.
    EXPECT_EQ(root->hitTest({160, 200}), root.get());
    // The point is 40 above the bar's centre. Undoing the quarter turn puts it 40 to the left of
    // the bar's local centre (50, 10), at (10, 10).
    expectNear(bar->convertPointFrom({200, 160}, root.get()), {10, 10});

    auto scaled = makeView(0, 0, 50, 50);
    scaled->setTransform(gfx::AffineTransform::makeScale(2, 2)); // covers -25...75
    root->addSubview(scaled);
    EXPECT_EQ(root->hitTest({70, 70}), scaled.get());
    // (70, 70) is 45 from the centre (25, 25) on each axis. Halving that gives 22.5, and adding
    // the centre gives 47.5.
    expectNear(scaled->convertPointFrom({70, 70}, root.get()), {47.5, 47.5});

    scaled->setHidden(true);
    // Hidden views are skipped, so the touch falls through to the root.
    EXPECT_EQ(root->hitTest({70, 70}), root.get());
    scaled->setHidden(false);
    scaled->setUserInteractionEnabled(false);
    // Views with interaction turned off are skipped in the same way.
    EXPECT_EQ(root->hitTest({70, 70}), root.get());
    // A point outside the root hits nothing at all.
    EXPECT_EQ(root->hitTest({500, 500}), nullptr);
}

TEST(ViewTree, ConvertsPointsAndRectsBetweenBranches) {
    auto root = makeView(0, 0, 300, 300);
    auto left = makeView(10, 10, 100, 100);
    auto right = makeView(150, 20, 100, 100);
    auto scrolled = makeView(0, 0, 100, 100);
    scrolled->setBounds({0, 30, 100, 100}); // shows its content from y 30
    right->addSubview(scrolled);
    root->addSubview(left);
    root->addSubview(right);
    // (5, 5) in left is (15, 15) in root. Subtracting right's origin (150, 20) gives (−135, −5).
    expectNear(left->convertPointTo({5, 5}, right.get()), {-135, -5});
    // scrolled's (0, 30) is its top-left corner, which is at right's origin (150, 20) in root;
    // passing null gives those root-level coordinates here.
    expectNear(scrolled->convertPointTo({0, 30}, nullptr), {150, 20});
    EXPECT_EQ(left->convertRectTo({0, 0, 10, 10}, root.get()), (gfx::Rect{10, 10, 10, 10}));
    // The reverse trip adds back the bounds' y offset of 30.
    EXPECT_EQ(root->convertRectTo({150, 20, 10, 10}, scrolled.get()), (gfx::Rect{0, 30, 10, 10}));
}

TEST(ViewTree, FlexibleSubviewsFollowTheirSuperviewsSize) {
    auto root = makeView(0, 0, 100, 100);
    auto filling = makeView(10, 10, 80, 80);
    filling->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    auto fixed = makeView(10, 10, 20, 20);
    root->addSubview(filling);
    root->addSubview(fixed);
    root->setFrame({0, 0, 200, 150});
    // The root grew by 100 wide and 50 tall, and the flexible view takes all of it: 80 + 100 and
    // 80 + 50, keeping its 10-point margins.
    EXPECT_EQ(filling->frame(), (gfx::Rect{10, 10, 180, 130}));
    // Without a mask, the frame stays exactly as it was.
    EXPECT_EQ(fixed->frame(), (gfx::Rect{10, 10, 20, 20}));
}

namespace {
class WindowWatcher : public View {
public:
    std::vector<bool> inWindow;
    // Records on each notice whether a window is present at that moment.
    void didMoveToWindow() override { inWindow.push_back(window() != nullptr); }
};
} // namespace

TEST(ViewTree, ViewsHearWhenTheyEnterAndLeaveAWindow) {
    auto watcher = std::make_shared<WindowWatcher>();
    auto holder = makeView(0, 0, 10, 10);
    holder->addSubview(watcher); // no window yet: nothing to hear
    EXPECT_TRUE(watcher->inWindow.empty());
    {
        auto window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 100, 100});
        window->addSubview(holder);
        // Adding the holder to a window reaches the nested watcher, which hears it once, with a
        // window.
        EXPECT_EQ(watcher->window(), window.get());
    }
    // Once the window is destroyed at the end of the block, the watcher hears again, this time
    // with no window.
    EXPECT_EQ(watcher->window(), nullptr);
    EXPECT_EQ(watcher->inWindow, (std::vector<bool>{true, false}));
}
