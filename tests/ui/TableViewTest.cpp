/*
 * Tests a TableView fed by Songs, which is both its data source and its delegate: 23 rows of 60
 * points in a table 300 points tall placed at window y 100. The tests cover row geometry, reuse of
 * the registered MusicCell type as the table scrolls, tap selection, drags that scroll instead of
 * selecting, standard cell layout with and without a picture, and dequeueing an identifier that
 * was never registered.
 */
#include "ui/TableView.h"

#include "UiTestSupport.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

#include <memory>
#include <string>
#include <vector>

namespace ui = lumora::ui;
using lumora::gfx::Rect;
using ui::IndexPath;

namespace {

class MusicCell : public ui::TableViewCell {
public:
    // Counts constructions, so the reuse test can show that scrolling makes no new cells.
    MusicCell() { ++made; }
    static inline int made = 0;
};

// A song list: row 0 opens the library, the others are songs.
class Songs : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::vector<std::string> titles;
    std::vector<int> tapped;
    int requests = 0;

    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(titles.size()); }
    double heightForRow(ui::TableView&, IndexPath) override { return 60; }
    // Sets both the text and the picture on every request, so a reused cell never keeps an old
    // row's image; row 0 clears it to nullopt.
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, IndexPath path) override {
        ++requests;
        auto cell = table.dequeue<MusicCell>("MusicCell", path);
        cell->textLabel()->setText(titles[static_cast<size_t>(path.row())]);
        if (path.row() == 0)
            cell->imageView()->setImage(std::nullopt);
        else
            cell->imageView()->setImage(
                lumora::gfx::Image::fromPixels(2, 2, std::vector<std::uint8_t>(16, 255)));
        return cell;
    }
    void didSelectRow(ui::TableView&, IndexPath path) override { tapped.push_back(path.row()); }
};

} // namespace

class TableViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>();
        table = std::make_shared<ui::TableView>(Rect{0, 100, 390, 300});
        table->registerCell<MusicCell>("MusicCell");
        for (int i = 0; i < 23; ++i)
            songs.titles.push_back("Song " + std::to_string(i));
        table->setDataSource(&songs);
        table->setDelegate(&songs);
        window->addSubview(table);
        // Runs after the data source and delegate are set, so the first cells come from Songs.
        table->reloadData();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TableView> table;
    Songs songs;
};

TEST_F(TableViewTest, RowsStackByTheirHeights) {
    EXPECT_EQ(table->numberOfRows(), 23);
    // 23 rows × 60 = 1380 points.
    EXPECT_EQ(table->contentSize().height, 23 * 60);
    // Row 2 starts at 2 × 60 = 120 in content coordinates.
    EXPECT_EQ(table->rectForRow(IndexPath::forRow(2)), (Rect{0, 120, 390, 60}));
    // y 130 falls in row 2's band of 120...180.
    EXPECT_EQ(table->indexPathForRow({10, 130}), IndexPath::forRow(2));
    // Five rows fit in the 300-point height at offset 0.
    EXPECT_EQ(table->visibleCells().size(), 5u);
    EXPECT_EQ(table->cellForRow(IndexPath::forRow(1))->textLabel()->text(), "Song 1");
}

TEST_F(TableViewTest, ScrolledRowsReuseCellsAndTheirPicturesAreReset) {
    MusicCell::made = 0;
    // Steps the offset from 0 to 1080 in 60-point jumps; the last offset shows rows 18 to 22.
    for (double y = 0; y <= 23 * 60 - 300; y += 60)
        table->setContentOffset({0, y});
    table->setContentOffset({0, 0});
    // The count was reset after SetUp's reload, so any construction here would have come from
    // scrolling.
    EXPECT_EQ(MusicCell::made, 0); // every row so far came from the pool
    auto* again = table->cellForRow(IndexPath::forRow(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->textLabel()->text(), "Song 0");
    // A cell reused for row 0 shows no picture, even if it showed a song's picture before.
    EXPECT_FALSE(again->imageView()->image().has_value());
}

TEST_F(TableViewTest, TapSelectsARow) {
    // Window y 310 is table y 210, which lies in row 3's band of 180...240.
    window->touchDown(1, {100, 100 + 3 * 60 + 30});
    window->touchUp(1, {100, 100 + 3 * 60 + 30});
    EXPECT_EQ(songs.tapped, std::vector<int>{3});
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(3));
    EXPECT_TRUE(table->cellForRow(IndexPath::forRow(3))->isSelected());
}

TEST_F(TableViewTest, DragScrollsInsteadOfSelecting) {
    // The finger moves 200 points up, which scrolls the offset to 200 instead of selecting a row.
    window->touchDown(1, {100, 350});
    window->touchMove(1, {100, 300});
    window->touchMove(1, {100, 150});
    window->touchUp(1, {100, 150});
    EXPECT_TRUE(songs.tapped.empty());
    EXPECT_EQ(table->contentOffset().y, 200);
}

TEST_F(TableViewTest, StandardCellPutsThePictureBeforeTheText) {
    auto* cell = table->cellForRow(IndexPath::forRow(1));
    cell->layoutIfNeeded();
    EXPECT_GT(cell->imageView()->frame().width(), 0);
    // The text label starts at or after the picture's right edge.
    EXPECT_GE(cell->textLabel()->frame().x(), cell->imageView()->frame().maxX());
    auto* plain = table->cellForRow(IndexPath::forRow(0));
    plain->layoutIfNeeded();
    // With no picture, the text starts at the cell margin.
    EXPECT_EQ(plain->textLabel()->frame().x(), ui::TableViewCell::margin);
}

TEST(TableViewCells, UnregisteredIdentifierGivesAStandardCell) {
    ui::TableView table;
    // "Plain" was never registered, yet a standard cell with that reuse identifier and a text
    // label is returned.
    auto cell = table.dequeueReusableCell("Plain", IndexPath::forRow(0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "Plain");
    EXPECT_NE(cell->textLabel(), nullptr);
}
