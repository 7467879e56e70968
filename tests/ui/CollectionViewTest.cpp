/*
 * Tests CollectionView with a flow layout: placement from delegate sizes, spacings and insets,
 * cells made only for visible items and reused, reload, hit testing, selection, and interactive
 * movement in shift and exchange styles. The Grid model serves as both data source and flow layout
 * delegate. It gives 80 by 80 items, 2-point line spacing, no inter-item spacing, a top inset of 2
 * and insets of 5 elsewhere. Grid records moves and selections, and NumberCell records reuse and
 * selection calls. Each fixture test starts with twelve items in a 330 by 160 grid laid out once
 * inside a window.
 */
#include "ui/CollectionView.h"

#include "UiTestSupport.h"
#include "ui/CollectionViewCell.h"
#include "ui/LongPressGestureRecognizer.h"

#include <memory>
#include <string>
#include <vector>

namespace ui = lumora::ui;
using lumora::gfx::Point;
using lumora::gfx::Rect;
using lumora::gfx::Size;
using ui::IndexPath;

namespace {

class NumberCell : public ui::CollectionViewCell {
public:
    // Stays -1 until the data source assigns an item's number.
    int number = -1;
    int reuses = 0;
    std::vector<bool> selections;
    void prepareForReuse() override {
        ++reuses;
        // Resets the number so a reused cell shows -1 until the data source fills it again.
        number = -1;
    }
    void setSelected(bool selected) override {
        // Calls the base first so isSelected reflects the new value before it is recorded.
        ui::CollectionViewCell::setSelected(selected);
        selections.push_back(selected);
    }
};

// A grid of numbered items, sized like the clip arranger's.
class Grid : public ui::CollectionViewDataSource, public ui::CollectionViewDelegateFlowLayout {
public:
    std::vector<int> items;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> selected;
    int cellRequests = 0;

    int numberOfItems(ui::CollectionView&, int) override { return static_cast<int>(items.size()); }
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view,
                                                        IndexPath path) override {
        ++cellRequests;
        // A reused cell has already been through prepareForReuse, so its reuses count shows the
        // reuse.
        auto cell = view.dequeue<NumberCell>("GridCell", path);
        cell->number = items[static_cast<size_t>(path.item)];
        return cell;
    }
    bool canMoveItem(ui::CollectionView&, IndexPath) override { return true; }
    void moveItem(ui::CollectionView& view, IndexPath from, IndexPath to) override {
        moves.emplace_back(from.item, to.item);
        // Swaps the two items instead of shifting the ones between, then reloads so the cells show
        // the new numbers.
        std::swap(items[static_cast<size_t>(from.item)], items[static_cast<size_t>(to.item)]);
        view.reloadData();
    }
    void didSelectItem(ui::CollectionView&, IndexPath path) override {
        selected.push_back(path.item);
    }
    Size sizeForItem(ui::CollectionView&, ui::FlowLayout&, IndexPath) override { return {80, 80}; }
    double minimumLineSpacing(ui::CollectionView&, ui::FlowLayout&, int) override { return 2; }
    double minimumInteritemSpacing(ui::CollectionView&, ui::FlowLayout&, int) override { return 0; }
    ui::EdgeInsets insetForSection(ui::CollectionView&, ui::FlowLayout&, int) override {
        return {2, 5, 5, 5};
    }
};

// Returns -1 when the item has no visible cell or its cell is not a NumberCell.
int numberAt(ui::CollectionView& view, int item) {
    auto* cell = dynamic_cast<NumberCell*>(view.cellForItem(IndexPath{item}));
    return cell ? cell->number : -1;
}

} // namespace

class CollectionViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>();
        // 330 points: four 80-point cells a row, with 0 spacing and 5-point insets.
        grid = std::make_shared<ui::CollectionView>(Rect{0, 100, 330, 160});
        grid->registerCell<NumberCell>("GridCell");
        // Twelve items make three rows of four.
        model.items = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
        grid->setDataSource(&model);
        grid->setDelegate(&model);
        window->addSubview(grid);
        grid->layoutIfNeeded();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::CollectionView> grid;
    Grid model;
};

TEST_F(CollectionViewTest, PlacesItemsByTheDelegatesSizesSpacingsAndInsets) {
    // Item 3 is at x = 5 + 3 * 80 = 245; item 4 starts row two at y = 2 + 80 + 2 = 84.
    EXPECT_EQ(grid->frameForItem(IndexPath{0}), (Rect{5, 2, 80, 80}));
    EXPECT_EQ(grid->frameForItem(IndexPath{3}), (Rect{245, 2, 80, 80}));
    EXPECT_EQ(grid->frameForItem(IndexPath{4}), (Rect{5, 84, 80, 80}));
    // Height is the top inset 2, three rows of 80, two line gaps of 2 and the bottom inset 5,
    // which is 251.
    EXPECT_EQ(grid->contentSize(), (Size{330, 2 + 3 * 80 + 2 * 2 + 5}));
    EXPECT_EQ(grid->cellForItem(IndexPath{5})->frame(), (Rect{85, 84, 80, 80}));
}

TEST_F(CollectionViewTest, MakesCellsOnlyForVisibleItemsAndReusesThem) {
    // 160 points show the first two rows; the third starts at 166.
    EXPECT_EQ(grid->visibleCells().size(), 8u);
    EXPECT_EQ(grid->cellForItem(IndexPath{8}), nullptr);
    // At offset 100 the view shows y 100..260, so row one (2..82) leaves and row three (166..246)
    // enters. Item 8 takes a freed cell, hence one reuse.
    grid->setContentOffset({0, 100});
    EXPECT_EQ(grid->cellForItem(IndexPath{0}), nullptr);
    ASSERT_NE(grid->cellForItem(IndexPath{8}), nullptr);
    EXPECT_EQ(numberAt(*grid, 8), 18);
    auto* reused = dynamic_cast<NumberCell*>(grid->cellForItem(IndexPath{8}));
    EXPECT_EQ(reused->reuses, 1);
}

TEST_F(CollectionViewTest, ReloadAsksTheDataSourceAgain) {
    model.items = {1, 2};
    // With two items, the cells beyond item 1 go away and only two remain visible.
    grid->reloadData();
    EXPECT_EQ(grid->numberOfItems(), 2);
    EXPECT_EQ(grid->visibleCells().size(), 2u);
    EXPECT_EQ(numberAt(*grid, 1), 2);
}

TEST_F(CollectionViewTest, FindsTheItemAtAPoint) {
    // Item 5 spans x 85..165 and y 84..164; x 2 is inside the left inset and y 83 falls in the
    // 82..84 gap.
    EXPECT_EQ(grid->indexPathForItem({100, 100}), IndexPath{5});
    EXPECT_EQ(grid->indexPathForItem({2, 100}), std::nullopt);  // left inset
    EXPECT_EQ(grid->indexPathForItem({100, 83}), std::nullopt); // between rows
}

TEST_F(CollectionViewTest, TapSelectsTheItemAndTellsTheDelegate) {
    window->touchDown(1, {100, 200}); // item 5 at (85, 84) in the grid
    window->touchUp(1, {100, 200});
    EXPECT_EQ(model.selected, std::vector<int>{5});
    auto* cell = dynamic_cast<NumberCell*>(grid->cellForItem(IndexPath{5}));
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(cell->selections, std::vector<bool>{true});

    window->touchDown(1, {20, 110}); // item 0
    window->touchUp(1, {20, 110});
    // Selecting item 0 deselects item 5, so only one item stays selected.
    EXPECT_FALSE(cell->isSelected());
    ASSERT_EQ(grid->indexPathsForSelectedItems().size(), 1u);
    EXPECT_EQ(grid->indexPathsForSelectedItems()[0], IndexPath{0});
}

TEST_F(CollectionViewTest, InteractiveMovementEndsInMoveItem) {
    ASSERT_TRUE(grid->beginInteractiveMovementForItem(IndexPath{1}));
    // A second movement cannot begin while one is in progress.
    EXPECT_FALSE(grid->beginInteractiveMovementForItem(IndexPath{2}));
    grid->updateInteractiveMovementTargetPosition({130, 60});
    // The moving cell's center follows the given point.
    EXPECT_EQ(grid->cellForItem(IndexPath{1})->center(), (Point{130, 60}));
    // Item 6 spans x 165..245 and y 84..164.
    grid->updateInteractiveMovementTargetPosition({200, 120}); // over item 6
    EXPECT_EQ(grid->movementTarget(), IndexPath{6});
    // The others make room: item 2 slides back into item 1's place.
    EXPECT_EQ(grid->cellForItem(IndexPath{2})->frame(), (Rect{85, 2, 80, 80}));
    grid->updateInteractiveMovementTargetPosition({200, 83}); // a gap keeps the target
    EXPECT_EQ(grid->movementTarget(), IndexPath{6});
    // moveItem is called once with the source and the last target. Grid swaps 11 and 16, so item 1
    // shows 16 and item 6 shows 11.
    grid->endInteractiveMovement();
    EXPECT_EQ(model.moves, (std::vector<std::pair<int, int>>{{1, 6}}));
    EXPECT_FALSE(grid->isMovingItem());
    EXPECT_EQ(numberAt(*grid, 1), 16);
    EXPECT_EQ(numberAt(*grid, 6), 11);
    // After the reload, item 2 is back in its own slot at x 165.
    EXPECT_EQ(grid->cellForItem(IndexPath{2})->frame(), (Rect{165, 2, 80, 80}));
}

TEST_F(CollectionViewTest, AnExchangeMovementMovesOnlyTheTargetIntoTheGap) {
    grid->setInteractiveMovementStyle(ui::InteractiveMovementStyle::Exchange);
    ASSERT_TRUE(grid->beginInteractiveMovementForItem(IndexPath{1}));
    grid->updateInteractiveMovementTargetPosition({200, 120}); // over item 6
    EXPECT_EQ(grid->cellForItem(IndexPath{1})->center(), (Point{200, 120}));
    // Item 6 shows in item 1's place; the items between stay where they are.
    EXPECT_EQ(grid->cellForItem(IndexPath{6})->frame(), (Rect{85, 2, 80, 80}));
    EXPECT_EQ(grid->cellForItem(IndexPath{2})->frame(), (Rect{165, 2, 80, 80}));
    EXPECT_EQ(grid->cellForItem(IndexPath{5})->frame(), (Rect{85, 84, 80, 80}));
    grid->updateInteractiveMovementTargetPosition({40, 40}); // back over item 0
    // Once the target changes, item 6 returns to its slot and item 0 takes item 1's place instead.
    EXPECT_EQ(grid->cellForItem(IndexPath{6})->frame(), (Rect{165, 84, 80, 80}));
    EXPECT_EQ(grid->cellForItem(IndexPath{0})->frame(), (Rect{85, 2, 80, 80}));
    grid->endInteractiveMovement();
    // Only the final target is reported to the data source.
    EXPECT_EQ(model.moves, (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_F(CollectionViewTest, CancelledMovementPutsEverythingBack) {
    ASSERT_TRUE(grid->beginInteractiveMovementForItem(IndexPath{0}));
    // (280,40) is over item 3; cancelling restores every frame and calls no moveItem.
    grid->updateInteractiveMovementTargetPosition({280, 40});
    grid->cancelInteractiveMovement();
    EXPECT_TRUE(model.moves.empty());
    EXPECT_EQ(grid->cellForItem(IndexPath{0})->frame(), (Rect{5, 2, 80, 80}));
    EXPECT_EQ(grid->cellForItem(IndexPath{3})->frame(), (Rect{245, 2, 80, 80}));
}

TEST_F(CollectionViewTest, LongPressDragReordersLikeTheArranger) {
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    // Maps each gesture state to a movement call using the touch in grid coordinates; any other
    // state cancels the movement.
    press->addTarget([&](ui::GestureRecognizer& g) {
        Point p = g.location(grid.get());
        switch (g.state()) {
        case ui::GestureRecognizer::State::Began:
            if (auto path = grid->indexPathForItem(p))
                grid->beginInteractiveMovementForItem(*path);
            break;
        case ui::GestureRecognizer::State::Changed:
            grid->updateInteractiveMovementTargetPosition(p);
            break;
        case ui::GestureRecognizer::State::Ended:
            grid->endInteractiveMovement();
            break;
        default:
            grid->cancelInteractiveMovement();
        }
    });
    grid->addGestureRecognizer(press);
    // Window (40,140) is grid (40,40), which is item 0.
    window->touchDown(1, {40, 140}); // item 0
    // Holding for 0.5 s lets the long press begin before the drag.
    settle(0.5);
    window->touchMove(1, {200, 140});
    // Grid (280,40) is over item 3.
    window->touchMove(1, {280, 140}); // item 3
    window->touchUp(1, {280, 140});
    EXPECT_EQ(model.moves, (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_TRUE(model.selected.empty()); // the press took the touch from selection
}

TEST_F(CollectionViewTest, UnregisteredIdentifierStillGivesACell) {
    // The identifier was never registered, yet a cell carrying it is still returned.
    auto cell = grid->dequeueReusableCell("Nobody", IndexPath{0});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "Nobody");
}

TEST(FlowLayoutSubclass, ComputedItemSizeFromTheCollection) {
    // Three columns from the collection's width, as a storyboard layout may do.
    class Columns : public ui::FlowLayout {
    public:
        Size itemSize() const override {
            if (!collectionView())
                return {};
            // For the 320-wide view: (320 - 2) / 3 = 106.
            double side = (collectionView()->frame().width() - 2) / 3;
            return {side, side};
        }
    };
    auto layout = std::make_shared<Columns>();
    ui::CollectionView view(Rect{0, 0, 320, 400}, layout);
    // Passing the layout to the constructor links it back to the view.
    EXPECT_EQ(layout->collectionView(), &view);
    EXPECT_EQ(layout->itemSize(), (Size{106, 106}));
}

TEST_F(CollectionViewTest, AnimatedScrollKeepsTheCellsAlongTheWay) {
    // Scrolling to 91 with animation keeps cells for the start (item 0 at 2..82) and for the
    // destination (item 8 at 166..246, within 91..251).
    grid->setContentOffset({0, 91}, true);
    EXPECT_NE(grid->cellForItem(IndexPath{0}), nullptr); // still shown as the scroll starts
    EXPECT_NE(grid->cellForItem(IndexPath{8}), nullptr); // where it is going
    settle(1);
    // Laying out after settling lets the grid update its cells for the final offset.
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->contentOffset(), (Point{0, 91}));
}
