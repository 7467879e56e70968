/*
 * Covers the music picker screen. It checks the table of a music library row followed by the app's
 * bundled songs, previewing a tapped song, handing the chosen file to a delegate on Done, and
 * stopping the preview on Cross or when the screen goes away. A library pick is copied to a new
 * m4a behind a progress indicator. The editor's Music tool presents the picker with itself as
 * delegate. The on-screen tests drive real touches through every way out and while the indicator
 * is up, checking that the editor still answers taps afterwards.
 */
#include "editor/MusicViewController.h"

#include "EditorTestSupport.h"
#include "editor/EditorTool.h"
#include "editor/MusicCell.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/LogCapture.h"
#include "host/HeadlessHost.h"
#include "kits/MediaPickerController.h"
#include "media/Player.h"
#include "testing/UiTestDriver.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Storyboard.h"
#include "ui/TableView.h"
#include "ui/Window.h"

#include <vector>

using namespace lumora;

namespace {

// Stands in for the editor: records what Done hands over.
struct RecordingReceiver : MyDataSendingDelegateProtocol {
    // Each Done that hands over a song appends its URL, so the count shows how many handovers
    // happened.
    std::vector<foundation::Url> songs;
    void didPickAudio(const foundation::Url& url) override { songs.push_back(url); }
};

class MusicViewControllerTest : public EditorTest {
protected:
    std::shared_ptr<MusicViewController> picker = std::make_shared<MusicViewController>();
    std::shared_ptr<RecordingReceiver> receiver = std::make_shared<RecordingReceiver>();

    void SetUp() override {
        EditorTest::SetUp();
        // The delegate is set before the view loads.
        picker->delegate = receiver;
        picker->loadViewIfNeeded();
    }

    std::shared_ptr<ui::TableViewCell> row(int index) {
        return picker->cellForRow(*picker->musicTable, ui::IndexPath::forRow(index));
    }
    void tap(int index) { picker->didSelectRow(*picker->musicTable, ui::IndexPath::forRow(index)); }

    // Opens the music library from row 0 and picks the item in it.
    void pickFromLibrary(const services::MediaItem& item) {
        // Tapping row 0 presents the library a run loop turn later, hence the advance before
        // reading presentedViewController.
        tap(0);
        foundation::RunLoop::main().advance(1);
        auto* library =
            dynamic_cast<kits::MediaPickerController*>(picker->presentedViewController());
        ASSERT_TRUE(library);
        // Feeds the pick straight to the picker's callback; the indicator must already show its
        // wait text when it returns.
        picker->mediaPickerDidPickMediaItems(*library, {item});
        EXPECT_EQ(kits::ProgressHud::status(), "Please wait..");
        // The copy starts once the library's sheet has gone.
        foundation::RunLoop::main().advance(1);
        // The indicator hides once the copy ends, whether or not it succeeded.
        ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
        EXPECT_EQ(picker->presentedViewController(), nullptr);
    }
};

TEST_F(MusicViewControllerTest, TableHasTheLibraryRowAndTheAppsSongs) {
    auto& table = *picker->musicTable;
    EXPECT_EQ(table.dataSource(), picker.get());
    EXPECT_EQ(table.delegate(), picker.get());
    // 23 rows: the library row plus 22 songs, with a row height of 60.
    ASSERT_EQ(picker->numberOfRows(table, 0), 23);
    EXPECT_EQ(picker->heightForRow(table, ui::IndexPath::forRow(7)), 60);

    auto first = row(0);
    ASSERT_TRUE(dynamic_cast<MusicCell*>(first.get()));
    EXPECT_EQ(first->textLabel()->text(), "Select from Music Library");
    EXPECT_EQ(first->textLabel()->textAlignment(), gfx::TextAlignment::Center);
    EXPECT_EQ(first->textLabel()->font().pointSize(), 18);
    EXPECT_FALSE(first->imageView()->image());

    struct Case {
        int row;
        const char* text;
    };
    // Song titles carry two leading spaces and the .mp3 extension; rows 1, 8 and 22 cover the
    // start, middle and end of the list.
    for (Case c : {Case{1, "  A day to remember.mp3"}, Case{8, "  Art Of Silence.mp3"},
                   Case{22, "  Tenderness.mp3"}}) {
        auto cell = row(c.row);
        EXPECT_EQ(cell->textLabel()->text(), c.text);
        EXPECT_EQ(cell->textLabel()->textAlignment(), gfx::TextAlignment::Left);
        EXPECT_EQ(cell->textLabel()->font().pointSize(), 15);
        EXPECT_EQ(cell->textLabel()->font().name(), "Poppins-Medium");
        EXPECT_EQ(cell->textLabel()->numberOfLines(), 0);
        EXPECT_TRUE(cell->imageView()->image());
    }
    // Every song row names a song the app carries.
    for (size_t i = 1; i < picker->musicArray.size(); ++i)
        EXPECT_TRUE(foundation::Bundle::main().url(picker->musicArray[i], "mp3"))
            << picker->musicArray[i];
    // Before any tap no song is chosen and no URL is set.
    EXPECT_EQ(picker->selectedSong, "");
    EXPECT_FALSE(picker->audioUrl);
}

TEST_F(MusicViewControllerTest, LibraryRowStaysPlainAfterItsCellWasReused) {
    auto& table = *picker->musicTable;
    // A 300-point tall table scrolled 900 down and back forces row 0 onto a cell that showed a
    // song, which must lose its image and text.
    table.setFrame({0, 0, 375, 300});
    table.layoutIfNeeded();
    table.setContentOffset({0, 900});
    table.layoutIfNeeded();
    table.setContentOffset({0, 0});
    table.layoutIfNeeded();
    auto* first = table.cellForRow(ui::IndexPath::forRow(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textLabel()->text(), "Select from Music Library");
    EXPECT_FALSE(first->imageView()->image());
}

TEST_F(MusicViewControllerTest, TappingSongsChoosesAndPreviewsTheLastOne) {
    tap(3);
    ASSERT_TRUE(picker->player);
    auto firstPreview = picker->player;
    EXPECT_NE(firstPreview->rate(), 0);
    // A second tap replaces the preview player and silences the first; the choice follows the last
    // tap, row 5.
    tap(5);
    EXPECT_EQ(firstPreview->rate(), 0); // the first falls silent
    EXPECT_NE(picker->player, firstPreview);
    EXPECT_EQ(picker->selectedSong, "African");
    EXPECT_EQ(picker->audioUrl, foundation::Bundle::main().url("African", "mp3"));
    // Drawing rows again changes nothing.
    row(3);
    EXPECT_EQ(picker->selectedSong, "African");

    picker->musicDone(nullptr);
    ASSERT_EQ(receiver->songs.size(), 1u);
    EXPECT_EQ(receiver->songs[0], *foundation::Bundle::main().url("African", "mp3"));
}

TEST_F(MusicViewControllerTest, DoneWithoutASongOrWithAVanishedOneHandsNothingOver) {
    foundation::LogCapture log;
    // With no URL set, Done logs "No song chosen" and calls nothing.
    picker->musicDone(nullptr);
    EXPECT_TRUE(receiver->songs.empty());

    auto gone = scratch("gone.m4a");
    // A URL to a file that does not exist is logged by its last path component and not handed
    // over.
    picker->audioUrl = gone;
    picker->musicDone(nullptr);
    EXPECT_TRUE(receiver->songs.empty());
    EXPECT_NE(log.text().find("No song chosen"), std::string::npos);
    EXPECT_NE(log.text().find("The chosen song is gone: gone.m4a"), std::string::npos);
}

TEST_F(MusicViewControllerTest, CrossStopsThePreviewAndSlidesThePanelOut) {
    tap(2);
    ASSERT_TRUE(picker->player);
    picker->musicCross(nullptr);
    // Cross drops the player at once; the panel slide to -900 shows only after a run loop turn,
    // and the chosen URL stays set.
    EXPECT_FALSE(picker->player);
    foundation::RunLoop::main().advance(1);
    EXPECT_EQ(picker->musicViewBottomConstraint->constant(), -900);
    EXPECT_EQ(picker->audioUrl, foundation::Bundle::main().url("Acoustic breeze", "mp3"));
}

TEST_F(MusicViewControllerTest, LeavingThePickerStopsThePreview) {
    tap(4);
    auto preview = picker->player;
    picker->viewWillDisappear(false);
    EXPECT_FALSE(picker->player);
    EXPECT_EQ(preview->rate(), 0);
}

TEST_F(MusicViewControllerTest, LibraryRowPresentsTheMusicLibraryPicker) {
    host::HeadlessHost host;
    host.show(picker);
    tap(0);
    foundation::RunLoop::main().advance(1);
    auto* library = dynamic_cast<kits::MediaPickerController*>(picker->presentedViewController());
    ASSERT_TRUE(library);
    EXPECT_EQ(library->prompt(), "Pick a Song");
    EXPECT_FALSE(library->allowsPickingMultipleItems());
    library->cancel();
    foundation::RunLoop::main().advance(1);
    EXPECT_EQ(picker->presentedViewController(), nullptr);
    EXPECT_FALSE(kits::ProgressHud::isVisible());
}

TEST_F(MusicViewControllerTest, LibrarySongIsCopiedToANewM4aAndPreviewed) {
    auto tone = scratch("tone.wav");
    // A real WAV file is written so the copy has audio to encode.
    ASSERT_TRUE(
        lumora::testing::writeWav(tone, 44100, lumora::testing::makeTone(1, 44100, 0.5, 500)));
    host::HeadlessHost host;
    host.show(picker);
    std::vector<foundation::Url> copies;
    // Picking the same item twice must yield two distinct files in the temporary directory, each
    // an AAC-encoded m4a.
    for (int i = 0; i < 2; ++i) {
        services::MediaItem item;
        item.assetURL = tone;
        item.file = tone;
        pickFromLibrary(item);
        ASSERT_TRUE(picker->audioUrl);
        copies.push_back(*picker->audioUrl);
        EXPECT_TRUE(picker->player);
    }
    auto temporary = foundation::FileManager::defaultManager().temporaryDirectory();
    EXPECT_NE(copies[0], copies[1]);
    for (const auto& copy : copies) {
        EXPECT_EQ(copy.deletingLastPathComponent().path(), temporary.path());
        EXPECT_EQ(copy.pathExtension(), "m4a");
        EXPECT_EQ(lumora::testing::audioCodecName(copy), "aac");
    }
}

TEST_F(MusicViewControllerTest, FailedLibraryCopyKeepsThePreviousSong) {
    host::HeadlessHost host;
    host.show(picker);
    tap(1);
    auto before = picker->audioUrl;
    auto broken = scratch("broken.mp3");
    // Bytes that are not audio make the export fail; the earlier choice from row 1 must survive
    // and the error is logged.
    ASSERT_TRUE(lumora::testing::writeBytes(broken, "not a song"));
    foundation::LogCapture log;
    services::MediaItem item;
    item.assetURL = broken;
    pickFromLibrary(item);
    EXPECT_EQ(picker->audioUrl, before);
    EXPECT_NE(log.text().find("export failed: "), std::string::npos);
}

TEST_F(MusicViewControllerTest, MusicToolPresentsThePickerWithTheEditorAsDelegate) {
    MusicViewController::registerScene();
    auto editor = openEditor(writeClip("clip.mov", false), 0);
    // Selecting the Music tool's cell in the editor's main collection presents the picker over the
    // editor's context.
    editor->didSelectItem(*editor->mainCollection, ui::IndexPath::forItem(int(EditorTool::Music)));
    auto* shown = dynamic_cast<MusicViewController*>(editor->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->delegate.get(), static_cast<MyDataSendingDelegateProtocol*>(editor.get()));
    EXPECT_EQ(shown->modalPresentationStyle(), ui::ModalPresentationStyle::CurrentContext);
}

// The picker over the editor on screen, left by each of its ways out.
class MusicPickerRoadsTest : public EditorOnScreenTest {
protected:
    // The tool's cell in the editor's main collection, used as a touch target.
    ui::View* toolCell(EditorTool tool) const {
        return editor->mainCollection->cellForItem(ui::IndexPath::forItem(int(tool)));
    }
};

TEST_F(MusicPickerRoadsTest, EveryWayOutGivesTheEditorBackToTouches) {
    MusicViewController::registerScene();
    pushEditor(writeClip("clip.mov", true));
    lumora::testing::UiTestDriver driver(host);
    struct Road {
        const char* name;
        int songRow; // 0: no song tapped
        const char* exit;
    };
    // Each road taps the Music tool, optionally taps a song, then leaves by an accessibility
    // identifier; songRow 0 skips the song tap.
    for (const Road& road : {Road{"cross", 2, "music.cross"}, Road{"back", 3, "music.back"},
                             Road{"done with a song", 1, "music.done"},
                             Road{"done without a song", 0, "music.done"}}) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(driver.tap(toolCell(EditorTool::Music)));
        driver.pump(1);
        auto* picker = dynamic_cast<MusicViewController*>(editor->presentedViewController());
        ASSERT_TRUE(picker);
        if (road.songRow > 0) {
            ASSERT_TRUE(
                driver.tap(picker->musicTable->cellForRow(ui::IndexPath::forRow(road.songRow))));
            EXPECT_TRUE(picker->player);
        }
        ASSERT_TRUE(driver.tap(road.exit));
        driver.pump(1);
        // A Done with a song may show the indicator, so the test waits for it to hide before
        // checking that the picker and its table are gone.
        ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
        driver.pump(1);
        EXPECT_EQ(editor->presentedViewController(), nullptr);
        EXPECT_EQ(host.window().viewWithAccessibilityIdentifier("music.table"), nullptr);

        // A tool answers a tap again.
        ASSERT_TRUE(driver.tap(toolCell(EditorTool::Stickers)));
        driver.pump(1);
        EXPECT_EQ(editor->stickerViewBottomConstraint->constant(), 0);
        ASSERT_TRUE(driver.tap("editor.stickerPanel.Done"));
        driver.pump(1);
        EXPECT_EQ(editor->stickerViewBottomConstraint->constant(), 300);
    }
}

TEST_F(MusicPickerRoadsTest, PleaseWaitSwallowsTouchesEvenWithNoMaskChosen) {
    MusicViewController::registerScene();
    pushEditor(writeClip("clip.mov", false));
    lumora::testing::UiTestDriver driver(host);
    ASSERT_TRUE(driver.tap(toolCell(EditorTool::Music)));
    driver.pump(1);
    auto* picker = dynamic_cast<MusicViewController*>(editor->presentedViewController());
    ASSERT_TRUE(picker);
    // A screen before left the indicator with no mask, and the library's
    // sheet is already gone: the copy is waited for behind the indicator.
    kits::ProgressHud::setDefaultMaskType(kits::ProgressHudMaskType::None);
    auto library = std::make_shared<kits::MediaPickerController>();
    services::MediaItem item;
    item.title = "Far away";
    // An item with only a title has no file to copy, and the indicator stays up until dismissed by
    // hand.
    picker->mediaPickerDidPickMediaItems(*library, {item});
    ASSERT_EQ(kits::ProgressHud::status(), "Please wait..");
    EXPECT_FALSE(driver.tap("music.done"));
    EXPECT_FALSE(driver.tap("music.back"));
    // The blocked song tap must not start a preview, and the picker must stay presented.
    EXPECT_FALSE(driver.tap(picker->musicTable->cellForRow(ui::IndexPath::forRow(2))));
    EXPECT_FALSE(picker->player);
    EXPECT_EQ(editor->presentedViewController(), picker);

    // Once the indicator is dismissed, Back works again and closes the picker.
    kits::ProgressHud::dismiss();
    EXPECT_TRUE(driver.tap("music.back"));
    driver.pump(1);
    EXPECT_EQ(editor->presentedViewController(), nullptr);
}

} // namespace
