/*
 * Checks the editor's collection and table cells on their own: how selection and configure calls
 * recolor titles and swap icons, how the three-column image layout derives its square side from
 * the collection width, and that prototype outlets are attached under their cells. samePicture
 * compares pictures by pixel width and RGBA bytes. Selected titles must match the green constant,
 * which is built once from a hex string. The collection tests use a real CollectionView: a small
 * data source dequeues registered MainBtnsCell objects, and reloadData followed by layoutIfNeeded
 * must redraw them with the new selection.
 */
#include "common/HexColor.h"
#include "editor/AdjustCell.h"
#include "editor/ArtCell.h"
#include "editor/BtnsCell.h"
#include "editor/DExpoCell.h"
#include "editor/FontCell.h"
#include "editor/MainBtnsCell.h"
#include "editor/MusicCell.h"
#include "editor/SectionHeader.h"
#include "editor/StickerCell.h"
#include "editor/customImageLayout.h"
#include "editor/filterCell.h"
#include "gfx/AffineTransform.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "ui/CollectionView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

using namespace lumora;

namespace {

// Same picture: both absent, or both present with the same pixels.
bool samePicture(const std::optional<gfx::Image>& shown, const std::string& name) {
    // Looks the asset up by the name the cell was configured with. A name with no picture gives an
    // empty optional on both sides, and that counts as a match.
    auto expected = gfx::Image::named(name);
    if (!shown || !expected)
        return !shown && !expected;
    // Matching width and identical RGBA bytes count as the same picture; scale is not compared.
    return shown->pixelWidth() == expected->pixelWidth() &&
           shown->rgbaPixels() == expected->rgbaPixels();
}

// Every selected bar title is expected to use this color, built once at full opacity.
const gfx::Color green = colorWithHexString("3cb157", 1.0);

} // namespace

TEST(FontCell, SelectionColorsTheNameYellowThenDarkWithIdentityTransform) {
    FontCell cell;
    ASSERT_NE(cell.fontLblName, nullptr);

    // Selecting sets the name label's text color to the value checked next.
    cell.setSelected(true);
    EXPECT_TRUE(cell.isSelected());
    EXPECT_EQ(cell.fontLblName->textColor(), gfx::Color::rgb(254, 221, 116));

    // A non-identity scale is applied before deselecting, so the test can see deselection put the
    // transform back to identity.
    cell.setTransform(gfx::AffineTransform::makeScale(1.2, 1.2));
    cell.setSelected(false);
    EXPECT_FALSE(cell.isSelected());
    EXPECT_EQ(cell.fontLblName->textColor(), gfx::Color::rgb(20, 20, 20));
    EXPECT_EQ(cell.transform(), gfx::AffineTransform::identity());
}

TEST(FontCell, WithoutItsNameLabelOnlyTheTransformChanges) {
    FontCell cell;
    // The test keeps a raw pointer to the label and then detaches the outlet. This shows that
    // selection skips a null label outlet but still resets the transform.
    ui::Label* name = cell.fontLblName;
    cell.fontLblName = nullptr;
    cell.setTransform(gfx::AffineTransform::makeRotation(0.5));

    cell.setSelected(true);
    cell.setSelected(false);

    EXPECT_EQ(cell.transform(), gfx::AffineTransform::identity());
    EXPECT_EQ(name->textColor(), FontCell::nameColor()); // untouched since creation
}

// The side follows (width − 2) / 3: 320 gives 318 / 3 = 106, 375 gives 373 / 3, and 2 gives 0.
TEST(customImageLayout, ItemsAreSquaresOfAThirdOfTheWidthLessTwo) {
    struct Case {
        double width;
        double side;
    };
    for (const Case c : {Case{320, 106}, Case{375, 373.0 / 3}, Case{2, 0}}) {
        auto layout = std::make_shared<customImageLayout>();
        // Creating the collection with this layout attaches it, and the size read afterwards comes
        // from the collection's width.
        ui::CollectionView collection(gfx::Rect{{0, 0}, {c.width, 500}}, layout);
        layout->setItemSize({40, 40}); // ignored: the side comes from the width
        EXPECT_DOUBLE_EQ(layout->itemSize().width, c.side) << c.width;
        EXPECT_DOUBLE_EQ(layout->itemSize().height, c.side) << c.width;
    }
}

TEST(customImageLayout, SpacesItemsByFiveAndScrollsVertically) {
    customImageLayout layout;
    // numberOfColumns is a double, so it is compared against 3.0.
    EXPECT_EQ(layout.numberOfColumns, 3.0);
    EXPECT_EQ(layout.minimumInteritemSpacing(), 5);
    EXPECT_EQ(layout.minimumLineSpacing(), 5);
    EXPECT_EQ(layout.scrollDirection(), ui::ScrollDirection::Vertical);
    EXPECT_EQ(layout.itemSize(), gfx::Size{}); // no collection, no size
}

TEST(customImageLayout, LaysSquaresInRowsFivePointsApart) {
    auto layout = std::make_shared<customImageLayout>();
    ui::CollectionView collection(gfx::Rect{{0, 0}, {320, 480}}, layout);
    ui::FlowLayout::Section section;
    // prepare receives four items of the layout's own computed size (106 by 106 at width 320) with
    // its five-point spacings, and it fills frames().
    section.itemSizes.assign(4, layout->itemSize());
    section.lineSpacing = layout->minimumLineSpacing();
    section.interitemSpacing = layout->minimumInteritemSpacing();
    layout->prepare(section, {320, 480});

    // The side leaves the spacing out, so three squares and two gaps (328
    // points) overflow 320 and a row holds two.
    ASSERT_EQ(layout->frames().size(), 4U);
    EXPECT_EQ(layout->frames()[0].size, (gfx::Size{106, 106}));
    EXPECT_EQ(layout->frames()[1].origin.y, layout->frames()[0].origin.y);
    // The third item wraps to the second row, one side plus one line spacing lower: 106 + 5 = 111
    // points.
    EXPECT_DOUBLE_EQ(layout->frames()[2].origin.y, layout->frames()[0].origin.y + 106 + 5);
}

TEST(MainBtnsCell, SelectedToolShowsItsSelectedIconAndAGreenTitle) {
    MainBtnsCell cell;
    ASSERT_NE(cell.btnImageView, nullptr);
    ASSERT_NE(cell.btnTextLbl, nullptr);
    // This is the point size before any configure call; configure must keep it in both states.
    const double size = cell.btnTextLbl->font().pointSize();

    cell.configure("REVERSE", "reverse1", true);
    EXPECT_EQ(cell.btnTextLbl->text(), "REVERSE");
    EXPECT_EQ(cell.btnTextLbl->textColor(), green);
    EXPECT_TRUE(samePicture(cell.btnImageView->image(), "reverse1"));
    EXPECT_EQ(cell.btnTextLbl->font().pointSize(), size);
    // The font is checked only when Poppins-Medium can be loaded, so the test still passes on
    // hosts without that font.
    if (auto poppins = gfx::Font::named("Poppins-Medium", size)) {
        EXPECT_EQ(cell.btnTextLbl->font(), *poppins);
    }

    // Reconfiguring the same cell as unselected must undo the green title and swap back to the
    // plain icon.
    cell.configure("MUSIC", "music", false);
    EXPECT_EQ(cell.btnTextLbl->text(), "MUSIC");
    EXPECT_EQ(cell.btnTextLbl->textColor(), gfx::Color::black());
    EXPECT_TRUE(samePicture(cell.btnImageView->image(), "music"));
    EXPECT_EQ(cell.btnTextLbl->font().pointSize(), size);
}

TEST(AdjustCell, SelectedAdjustmentShowsItsSelectedIconAndAGreenName) {
    struct Case {
        const char* name;
        const char* picture;
        bool selected;
        gfx::Color color;
    };
    // One cell is reused for all three cases, so each configure must overwrite whatever the
    // previous case set.
    AdjustCell cell;
    ASSERT_NE(cell.adjustImageView, nullptr);
    ASSERT_NE(cell.adjustLblName, nullptr);
    for (const Case& c : {Case{"Brightness", "brightness1", true, green},
                          Case{"Contrast", "contrast", false, gfx::Color::black()},
                          Case{"Vignette", "vignette1", true, green}}) {
        cell.configure(c.name, c.picture, c.selected);
        EXPECT_EQ(cell.adjustLblName->text(), c.name);
        EXPECT_EQ(cell.adjustLblName->textColor(), c.color) << c.name;
        EXPECT_TRUE(samePicture(cell.adjustImageView->image(), c.picture)) << c.picture;
    }
}

TEST(MainBtnsCell, MissingPictureOrOutletsLeaveTheCellUsable) {
    MainBtnsCell cell;
    // An unknown picture name leaves the image view empty instead of failing, and the title is
    // still set.
    cell.configure("TEXT", "no-such-picture", false);
    EXPECT_FALSE(cell.btnImageView->image().has_value());
    EXPECT_EQ(cell.btnTextLbl->text(), "TEXT");

    // With both outlets null, configure and layout must run without touching them; the test passes
    // as long as nothing crashes.
    cell.btnImageView = nullptr;
    cell.btnTextLbl = nullptr;
    cell.configure("TEXT", "textIcon", true);
    cell.setFrame({{0, 0}, {68, 69}});
    cell.layoutIfNeeded();
}

namespace {

// A minimal data source for the bar: two fixed items, where the item whose index equals selected
// is drawn as selected.
class Bar : public ui::CollectionViewDataSource {
public:
    int selected = 0;
    int numberOfItems(ui::CollectionView&, int) override { return 2; }
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& collection,
                                                        ui::IndexPath path) override {
        // Dequeue may return null, so configure runs only on a real cell, and a null is passed
        // back as is.
        auto cell = collection.dequeue<MainBtnsCell>("MainBtnsCell", path);
        if (cell)
            cell->configure(path.item == 0 ? "REVERSE" : "MUSIC",
                            path.item == 0 ? "reverse1" : "music", path.item == selected);
        return cell;
    }
};

} // namespace

TEST(MainBtnsCell, DequeuedFromACollectionWithItsOutletsAndRedrawnOnReload) {
    Bar bar;
    ui::CollectionView collection(gfx::Rect{{0, 0}, {300, 69}});
    // The item size is set before layout, so the dequeued cell's frame comes out at 68 by 69.
    collection.layout().setItemSize({68, 69});
    collection.registerCell<MainBtnsCell>("MainBtnsCell");
    // The collection holds the data source by raw pointer, so bar must outlive it. Declaring bar
    // first gives that destruction order.
    collection.setDataSource(&bar);
    collection.layoutIfNeeded();

    auto* first = dynamic_cast<MainBtnsCell*>(collection.cellForItem(ui::IndexPath{0}));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->btnTextLbl, nullptr);
    EXPECT_EQ(first->btnTextLbl->textColor(), green);
    EXPECT_EQ(first->frame().size, (gfx::Size{68, 69}));

    // Changing selected alone shows nothing. reloadData plus layoutIfNeeded makes the collection
    // ask cellForItem again for both rows.
    bar.selected = 1;
    collection.reloadData();
    collection.layoutIfNeeded();
    auto* again = dynamic_cast<MainBtnsCell*>(collection.cellForItem(ui::IndexPath{0}));
    auto* second = dynamic_cast<MainBtnsCell*>(collection.cellForItem(ui::IndexPath{1}));
    ASSERT_NE(again, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(again->btnTextLbl->textColor(), gfx::Color::black());
    EXPECT_EQ(second->btnTextLbl->textColor(), green);
}

TEST(Cells, PrototypesCarryTheirOutletsInTheContentView) {
    ArtCell art;
    DExpoCell expo;
    BtnsCell btns;
    FontCell font;
    SectionHeader header;
    // Each listed outlet must be non-null and attached to some superview. The header label, by
    // contrast, must sit directly on the header.
    for (const ui::View* outlet :
         {static_cast<ui::View*>(art.artImageView), static_cast<ui::View*>(art.lockImage),
          static_cast<ui::View*>(expo.dExpoImageView), static_cast<ui::View*>(btns.btnImageView),
          static_cast<ui::View*>(btns.btnTextLbl), static_cast<ui::View*>(font.fontLblName),
          static_cast<ui::View*>(font.oppositeLbl)}) {
        ASSERT_NE(outlet, nullptr);
        EXPECT_TRUE(outlet->superview() != nullptr);
    }
    ASSERT_NE(header.sectionHeaderlabel, nullptr);
    EXPECT_EQ(header.sectionHeaderlabel->superview(), &header);
}

TEST(StickerCell, HasNoPictureViewUntilGivenOneAndKeepsItOnReuse) {
    // Unlike the other cells, the sticker outlet starts null and is held through a shared_ptr once
    // assigned.
    StickerCell cell(gfx::Rect{{0, 0}, {60, 60}});
    EXPECT_EQ(cell.stickerImageView, nullptr);
    cell.stickerImageView = std::make_shared<ui::ImageView>();
    // prepareForReuse must not drop the assigned image view, and selection must still work
    // afterwards.
    cell.prepareForReuse();
    cell.setSelected(true);
    EXPECT_NE(cell.stickerImageView, nullptr);
    EXPECT_TRUE(cell.isSelected());
}

TEST(TableCells, MusicAndFilterRowsUseTheStandardLabelAndPicture) {
    MusicCell music;
    // filterCell takes its reuse identifier from the constructor, while MusicCell reports
    // "MusicCell" without one being given.
    filterCell filter(ui::TableViewCell::Style::Default, "filterCell");
    EXPECT_EQ(music.reuseIdentifier(), "MusicCell");
    EXPECT_EQ(filter.reuseIdentifier(), "filterCell");
    EXPECT_NE(music.textLabel(), nullptr);
    EXPECT_NE(music.imageView(), nullptr);
    EXPECT_NE(filter.textLabel(), nullptr);
    EXPECT_NE(filter.imageView(), nullptr);
}
