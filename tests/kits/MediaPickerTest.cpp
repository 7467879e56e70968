/*
 * Tests the music picker over a folder that music_fixture writes: one untagged WAV, one tagged MP3
 * and one unreadable FLAC. The fixture members are built in declaration order (root, written
 * folder, library over it, delegate, picker over the library), and SetUp loads the view and runs
 * viewWillAppear so items() is filled before any test. Rows are found by file name through indexOf
 * and read through the picker's own cellForRow.
 */
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "kits/MediaPickerController.h"
#include "services/MusicLibrary.h"
#include "testing/MusicFolderFixture.h"
#include "testing/TestFiles.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/TableViewCell.h"

#include <gtest/gtest.h>

using lumora::testing::freshFolder;

namespace music_fixture = lumora::testing::music_fixture;

using namespace lumora;
using kits::MediaPickerController;

namespace {

// Appends every item from each call in order, so two single picks show up as two entries.
struct RecordingDelegate : kits::MediaPickerControllerDelegate {
    int cancelled = 0;
    std::vector<services::MediaItem> picked;
    void mediaPickerDidPickMediaItems(MediaPickerController&,
                                      const std::vector<services::MediaItem>& items) override {
        picked.insert(picked.end(), items.begin(), items.end());
    }
    void mediaPickerDidCancel(MediaPickerController&) override { ++cancelled; }
};

struct MediaPickerFixture : ::testing::Test {
    // Member order matters: the folder is written before the library that reads it is constructed.
    std::string root = freshFolder() + "/Music";
    std::optional<music_fixture::Folder> folder = music_fixture::write(root);
    services::MusicLibrary library{foundation::Url::fileUrl(root, true)};
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<MediaPickerController> picker =
        std::make_shared<MediaPickerController>(library);

    void SetUp() override {
        ASSERT_TRUE(folder);
        picker->setDelegate(delegate);
        picker->setPrompt("Pick a Song");
        picker->loadViewIfNeeded();
        // Tests read items() right after SetUp, so the list must be filled by this call or
        // earlier.
        picker->viewWillAppear(false);
    }

    // Returns -1 when no item has that file name; callers cast to size_t, so a missing file
    // becomes a very large index.
    int indexOf(const std::string& file) const {
        for (size_t i = 0; i < picker->items().size(); ++i)
            if (picker->items()[i].file.lastPathComponent() == file)
                return int(i);
        return -1;
    }

    std::string rowText(int row) {
        // Takes the first subview of the picker's view as its table, so the table must stay first
        // for rowText to work.
        auto* list = dynamic_cast<ui::TableView*>(picker->view()->subviews().front().get());
        auto cell = picker->cellForRow(*list, ui::IndexPath::forRow(row));
        return cell->textLabel()->text();
    }
};

TEST_F(MediaPickerFixture, RowsShowTitleArtistAndLength) {
    ASSERT_EQ(picker->items().size(), 3u);
    // Row text is the title, a newline, then artist and length; an untagged file uses its name
    // without extension and "Unknown artist".
    EXPECT_EQ(rowText(indexOf("tone.wav")), "tone\nUnknown artist · 0:01");
    std::string tagged = rowText(indexOf("Night Drive.mp3"));
    // rfind with position 0 is a starts-with check, leaving the tagged song's length unchecked.
    EXPECT_EQ(tagged.rfind("Night Drive\nThe Testers · ", 0), 0u) << tagged;
    EXPECT_EQ(rowText(indexOf("broken.flac")), "broken\nThis song cannot be read.");
}

// Each pickItem of a readable song makes its own delegate call, and a successful pick leaves the
// message empty.
TEST_F(MediaPickerFixture, ReadableSongsAreHandedOverOneAtATime) {
    picker->pickItem(size_t(indexOf("Night Drive.mp3")));
    picker->pickItem(size_t(indexOf("tone.wav")));
    ASSERT_EQ(delegate->picked.size(), 2u);
    EXPECT_EQ(delegate->picked[0].assetURL, folder->tagged);
    EXPECT_EQ(delegate->picked[1].assetURL, folder->untagged);
    EXPECT_EQ(picker->message(), "");
}

TEST_F(MediaPickerFixture, AnUnreadableSongShowsAMessageAndIsNotHandedOver) {
    picker->pickItem(size_t(indexOf("broken.flac")));
    EXPECT_TRUE(delegate->picked.empty());
    EXPECT_EQ(picker->message(), "\"broken\" cannot be read. Pick another song.");
}

TEST_F(MediaPickerFixture, CancelTellsTheDelegate) {
    picker->cancel();
    EXPECT_EQ(delegate->cancelled, 1);
    EXPECT_TRUE(delegate->picked.empty());
}

TEST_F(MediaPickerFixture, TheBarShowsMusicAndItsCancelButtonTellsTheDelegate) {
    auto* cancel = dynamic_cast<ui::Button*>(
        picker->view()->viewWithAccessibilityIdentifier("mediaPicker.cancel"));
    ASSERT_NE(cancel, nullptr);
    // The button is 80×40 at y 8 with a 10-point gap on the right, measured from the main screen
    // width.
    EXPECT_EQ(cancel->frame(), (gfx::Rect{ui::Screen::main().bounds().size.width - 90, 8, 80, 40}));
    // The title is the first subview of the bar holding the button; it reads Music regardless of
    // the prompt set in SetUp.
    auto* title = dynamic_cast<ui::Label*>(cancel->superview()->subviews().front().get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Music");
    cancel->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(delegate->cancelled, 1);
}

} // namespace
