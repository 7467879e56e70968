/*
 * Tests the editor's filter strip. Choosing a row starts exporting a filtered copy while the
 * preview plays the working video through a composition; Done adopts the copy as the working
 * video, while Cancel or the plain row keeps it. Frames of the copy are compared with frames
 * rendered through the imaging layer's filter. Thumbnails are checked against the sample picture,
 * and a second fixture shares and adds a soundtrack after Done to check both keep the filter.
 */
#include "EditorTestSupport.h"
#include "app/ShareViewController.h"
#include "common/NameTables.h"
#include "editor/FilterPictures.h"
#include "foundation/FileManager.h"
#include "imaging/Context.h"
#include "imaging/Filter.h"
#include "imaging/Picture.h"
#include "media/Asset.h"
#include "media/ImageGenerator.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/VideoComposition.h"
#include "testing/AudioFixtures.h"
#include "testing/UiTestDriver.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

using namespace lumora;

namespace {

// Reads frame index/12 s. On failure it records a test failure and returns an empty image, which
// meanDifference then scores 255.
gfx::Image frameAt(const foundation::Url& url, int index) {
    auto generator = media::ImageGenerator::make(media::Asset::make(url));
    auto picture = generator->copyImage(media::Time::make(index, 12));
    EXPECT_TRUE(picture);
    return picture ? picture.value() : gfx::Image{};
}

// Mean absolute difference per channel, 0 to 255.
double meanDifference(const gfx::Image& a, const gfx::Image& b) {
    EXPECT_EQ(a.pixelWidth(), b.pixelWidth());
    EXPECT_EQ(a.pixelHeight(), b.pixelHeight());
    // Bytes are compared in straight RGBA, skipping every fourth byte, the alpha.
    auto pa = a.straightRgbaPixels();
    auto pb = b.straightRgbaPixels();
    if (pa.size() != pb.size() || pa.empty())
        return 255;
    double sum = 0;
    for (size_t i = 0; i < pa.size(); ++i)
        if (i % 4 != 3)
            sum += std::abs(int(pa[i]) - int(pb[i]));
    // Divides by the number of colour bytes. For example, 2 pixels make 8 bytes and 6 colour
    // bytes, so a summed gap of 12 gives 2.
    return sum / double(pa.size() / 4 * 3);
}

class EditorFiltersTest : public EditorTest {
protected:
    std::shared_ptr<BackplayViewController> openWithFilterStrip() {
        // Writes the clip once per test, so reopening reuses the same file that tests compare URLs
        // against.
        if (!clip)
            clip = writeClip("clip.mov", false);
        auto editor = openEditor(*clip, 0);
        // The strip fills after opening. The tests wait for all 37 buttons, with row n matching
        // filterNames()[n].
        EXPECT_TRUE(pumpUntil([&] { return editor->filterScrollView->subviews().size() == 37; }));
        return editor;
    }

    static ui::Button* filterButton(BackplayViewController& editor, size_t row) {
        // Gives null if the subview is not a Button; at throws if the row is past the end.
        return dynamic_cast<ui::Button*>(editor.filterScrollView->subviews().at(row).get());
    }

    static void tapFilter(BackplayViewController& editor, size_t row) {
        // Calls the action directly, with no tap through the driver.
        editor.FilterButtonTapped(filterButton(editor, row));
    }

    std::optional<foundation::Url> clip;
};

// For two filters it checks what shows while the copy exports, then that the copy lands in the
// temporary folder and leaves the working video alone. It also checks that its frames 0, 5 and 11
// match the source frames rendered through the same filter.
TEST_F(EditorFiltersTest, FilteredCopyShowsEachSourceFrameThroughTheFilter) {
    auto editor = openWithFilterStrip();
    imaging::Context context;
    for (size_t row : {size_t(1), size_t(34)}) {
        const std::string& name = filterNames()[row];
        SCOPED_TRACE(name);
        auto before = editor->newURL;
        // The preview goes on from where the player stands.
        editor->player->pause();
        // The player is parked at 6/12 so the check below can show that the filtered preview
        // starts from there.
        editor->player->seek(media::Time::make(6, 12));
        ASSERT_TRUE(
            pumpUntil([&] { return editor->player->currentTime() == media::Time::make(6, 12); }));
        tapFilter(*editor, row);
        EXPECT_EQ(kits::ProgressHud::status(), "Please wait");
        // It covers the screen and swallows touches until the export ends.
        EXPECT_EQ(kits::ProgressHud::defaultMaskType(), kits::ProgressHudMaskType::Gradient);
        EXPECT_NE(editor->player->rate(), 0);
        EXPECT_EQ(editor->player->currentTime(), media::Time::make(6, 12));
        // The preview plays the working video through the filter.
        auto item = editor->player->currentItem();
        EXPECT_EQ(item->asset()->url(), clip);
        ASSERT_TRUE(item->videoComposition());
        EXPECT_TRUE(item->videoComposition()->handler());

        ASSERT_TRUE(pumpUntil([&] { return !kits::ProgressHud::isVisible(); }));
        ASSERT_TRUE(editor->newURL);
        EXPECT_NE(editor->newURL, before);
        foundation::Url copy = *editor->newURL;
        // The copy is named .mp4, yet its major brand must be "qt  ".
        EXPECT_EQ(copy.path().substr(copy.path().size() - 4), ".mp4");
        // rfind at position 0 is a prefix test: the copy must sit under the temporary directory.
        EXPECT_EQ(copy.path().rfind(
                      foundation::FileManager::defaultManager().temporaryDirectory().path(), 0),
                  0u);
        EXPECT_EQ(lumora::testing::majorBrand(copy), "qt  ");
        // Until Done, the working video stays the clip.
        EXPECT_EQ(editor->newVideoUrl, clip);
        for (int i : {0, 5, 11}) {
            SCOPED_TRACE(i);
            gfx::Image source = frameAt(*clip, i);
            auto expected = filteredFrame(name, source, context);
            ASSERT_TRUE(expected);
            gfx::Image written = frameAt(copy, i);
            double toFiltered = meanDifference(written, *expected);
            EXPECT_LT(toFiltered, 6);
            // Closer to the filtered frame than to the plain one.
            EXPECT_LT(toFiltered, meanDifference(written, source));
        }
    }
}

// Row 0 shows the plain video through a composition without a handler, from time zero. No export
// starts, so a pending copy stays after the queue drains.
TEST_F(EditorFiltersTest, FirstRowPlaysThePlainVideoAndKeepsThePendingCopy) {
    auto editor = openWithFilterStrip();
    auto pending = scratch("earlier.mp4");
    editor->newURL = pending;
    tapFilter(*editor, 0);
    EXPECT_FALSE(kits::ProgressHud::isVisible());
    auto item = editor->player->currentItem();
    EXPECT_EQ(item->asset()->url(), clip);
    ASSERT_TRUE(item->videoComposition());
    EXPECT_FALSE(item->videoComposition()->handler());
    EXPECT_EQ(editor->player->currentTime(), media::Time::zero());
    EXPECT_NE(editor->player->rate(), 0);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(editor->newURL, pending);
    // Only the tapped button is marked.
    EXPECT_EQ(filterButton(*editor, 0)->layerLook().borderWidth, 1);
    // Row 3 stands in for the buttons not tapped.
    EXPECT_EQ(filterButton(*editor, 3)->layerLook().borderWidth, 0);
}

// An unreadable working video makes the export fail. The HUD still comes down, and both the
// pending copy and the working URL stay.
TEST_F(EditorFiltersTest, FailedExportKeepsThePendingCopyAndTakesTheIndicatorDown) {
    auto editor = openWithFilterStrip();
    auto pending = scratch("earlier.mp4");
    editor->newURL = pending;
    // The working video is gone by the time the filter is chosen.
    auto broken = scratch("broken.mov");
    std::ofstream(broken.path()) << "not a movie";
    editor->newVideoUrl = broken;
    tapFilter(*editor, 1);
    ASSERT_TRUE(pumpUntil([&] { return !kits::ProgressHud::isVisible(); }));
    EXPECT_EQ(editor->newURL, pending);
    EXPECT_EQ(editor->newVideoUrl, broken);
    // Done has no copy to adopt: the working video stays.
    editor->filterDoneBtn(nullptr);
    EXPECT_EQ(editor->newVideoUrl, broken);
    EXPECT_FALSE(kits::ProgressHud::isVisible());
}

TEST_F(EditorFiltersTest, DoneAdoptsOnlyTheFilterStillChosen) {
    struct Case {
        const char* name;
        // Each row's export is awaited before the next tap, so only the last row's copy can be
        // pending.
        std::vector<size_t> rows; // tapped in turn, each export awaited
        bool done;                // else Cancel
        bool adopted;
    };
    for (const Case& c :
         {Case{"filter, Done", {1}, true, true}, Case{"two filters, Done", {3, 1}, true, true},
          Case{"filter, Cancel", {1}, false, false},
          Case{"filter, no filter, Done", {1, 0}, true, false},
          Case{"Done alone", {}, true, false}}) {
        SCOPED_TRACE(c.name);
        auto editor = openWithFilterStrip();
        for (size_t row : c.rows) {
            tapFilter(*editor, row);
            ASSERT_TRUE(pumpUntil([&] { return !kits::ProgressHud::isVisible(); }));
        }
        // Taken before Done, to show that adopting the copy keeps the same player item.
        auto shown = editor->player->currentItem();
        if (c.done)
            editor->filterDoneBtn(nullptr);
        else
            editor->filterCancel(nullptr);
        EXPECT_FALSE(kits::ProgressHud::isVisible());
        if (c.adopted) {
            ASSERT_TRUE(editor->newURL);
            EXPECT_EQ(editor->newVideoUrl, editor->newURL);
            // The preview already shows that look and goes on.
            EXPECT_EQ(editor->player->currentItem(), shown);
        } else {
            // Cancel, the plain row, or Done with nothing chosen all leave the clip as the working
            // video.
            EXPECT_EQ(editor->newVideoUrl, clip);
        }
        // No button is left behind that does nothing.
        EXPECT_TRUE(editor->doneBtn->isHidden());
    }
}

TEST_F(EditorFiltersTest, ThumbnailsShowTheSampleThroughEachRowsFilter) {
    auto editor = openWithFilterStrip();
    auto model = gfx::Image::named("model");
    ASSERT_TRUE(model);
    // Row 1 is the invert filter, as the soundtrack test asserts through filterNames.
    auto invert = filterButton(*editor, 1)->backgroundImage(ui::ControlStateNormal);
    ASSERT_TRUE(invert);
    auto expected = filteredThumbnail("CIColorInvert", *model, imaging::Context{});
    ASSERT_TRUE(expected);
    EXPECT_EQ(invert->pixel(10, 10), expected->pixel(10, 10));
    EXPECT_NE(invert->pixel(10, 10), model->pixel(10, 10));
    // Repeated names give the same thumbnail.
    auto a = filterButton(*editor, 19)->backgroundImage(ui::ControlStateNormal);
    auto b = filterButton(*editor, 21)->backgroundImage(ui::ControlStateNormal);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->rgbaPixels(), b->rgbaPixels());
}

// Mean brightness of the picture as it shows over a light strip.
double shownBrightness(const gfx::Image& picture) {
    std::vector<std::uint8_t> rgba = picture.rgbaPixels();
    double sum = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        double alpha = rgba[i + 3] / 255.0;
        sum += (rgba[i] + rgba[i + 1] + rgba[i + 2]) / 3.0 + 250 * (1 - alpha);
    }
    return sum / double(rgba.size() / 4);
}

TEST_F(EditorFiltersTest, EveryThumbnailShowsThePictureNotABlankTile) {
    auto model = gfx::Image::named("model");
    ASSERT_TRUE(model);
    for (const std::string& name : filterNames()) {
        if (name == "NONE")
            continue;
        SCOPED_TRACE(name);
        auto thumbnail = filteredThumbnail(name, *model, imaging::Context{});
        // Filters without a thumbnail are skipped, not failed.
        if (!thumbnail)
            continue;
        double brightness = shownBrightness(*thumbnail);
        EXPECT_GT(brightness, 25);
        EXPECT_LT(brightness, 225);
    }
}

TEST_F(EditorFiltersTest, MaskToAlphaShowsGreyAndTheVignetteDarkensTheEdges) {
    auto model = gfx::Image::named("model");
    ASSERT_TRUE(model);
    auto mask = filteredThumbnail("CIMaskToAlpha", *model, imaging::Context{});
    ASSERT_TRUE(mask);
    for (gfx::Point at : {gfx::Point{10, 10}, gfx::Point{256, 256}, gfx::Point{400, 480}}) {
        gfx::Rgba8 pixel = mask->pixel(int(at.x), int(at.y));
        // Mask-to-alpha output must be opaque grey at three points.
        EXPECT_EQ(pixel.a, 255);
        EXPECT_EQ(pixel.r, pixel.g);
        EXPECT_EQ(pixel.g, pixel.b);
    }
    auto vignette = filteredThumbnail("CIVignetteEffect", *model, imaging::Context{});
    ASSERT_TRUE(vignette);
    int w = vignette->pixelWidth(), h = vignette->pixelHeight();
    // The centre must be left unchanged, while both corners drop below 20 in red.
    EXPECT_EQ(vignette->pixel(w / 2, h / 2), model->pixel(w / 2, h / 2));
    EXPECT_LT(vignette->pixel(2, 2).r, 20);
    EXPECT_LT(vignette->pixel(w - 3, h - 3).r, 20);
}

// The filter panel driven as a user goes: the share's export and a new
// soundtrack must keep the look chosen and confirmed with Done.
class EditorFilterDoneTest : public EditorShareTest {
protected:
    // Every third frame of `video` shows the source's frame through the
    // filter, as the imaging layer draws it.
    void expectFiltered(const foundation::Url& video, const foundation::Url& source,
                        const std::string& filterName) {
        imaging::Context context;
        // Each third frame is rendered through a fresh filter. The written frame must be within 8,
        // and at least four times closer to it than to the plain frame.
        for (int i : {0, 3, 6, 9}) {
            SCOPED_TRACE(i);
            gfx::Image plain = frameAt(source, i);
            auto filter = imaging::Filter::make(filterName);
            ASSERT_TRUE(filter);
            filter->setInputImage(imaging::Picture::fromImage(plain));
            auto output = filter->outputImage();
            ASSERT_TRUE(output);
            auto expected = context.render(*output);
            ASSERT_TRUE(expected);
            gfx::Image written = frameAt(video, i);
            double toFiltered = meanDifference(written, *expected);
            EXPECT_LT(toFiltered, 8);
            EXPECT_GT(meanDifference(written, plain), 4 * toFiltered);
        }
    }
};

// Done pressed during the export waits for it, then adopts the copy. Sharing and a new soundtrack
// afterwards must both keep the inverted look.
TEST_F(EditorFilterDoneTest, TheSharedVideoAndANewSoundtrackKeepTheFilterChosenWithDone) {
    auto clip = writeClip("clip.mov", false);
    pushEditor(clip);
    ASSERT_TRUE(pumpUntil([&] { return editor->filterScrollView->subviews().size() == 37; }));
    const std::string& invert = filterNames()[1];
    ASSERT_EQ(invert, "CIColorInvert");
    editor->FilterButtonTapped(
        dynamic_cast<ui::Button*>(editor->filterScrollView->subviews().at(1).get()));
    // Done while the copy is still being written waits for it.
    ASSERT_TRUE(kits::ProgressHud::isVisible());
    // While the copy is still being written, Done keeps the HUD and leaves the working URL as the
    // clip until the export ends.
    editor->filterDoneBtn(nullptr);
    EXPECT_TRUE(kits::ProgressHud::isVisible());
    EXPECT_EQ(editor->newVideoUrl, clip);
    ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    ASSERT_TRUE(editor->newURL);
    EXPECT_EQ(editor->newVideoUrl, editor->newURL);
    EXPECT_TRUE(editor->doneBtn->isHidden());

    lumora::testing::UiTestDriver driver(host);
    ASSERT_TRUE(driver.tap("editor.share"));
    // Nothing is placed, so the share pushes its result without a burn-in, and one run-loop step
    // is enough.
    foundation::RunLoop::main().advance(1);
    auto* result = dynamic_cast<ShareViewController*>(navigation->topViewController());
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->videoURL);
    expectFiltered(*result->videoURL, clip, invert);
    navigation->popViewController(false);
    foundation::RunLoop::main().advance(1);

    auto song = scratch("song.wav");
    ASSERT_TRUE(
        lumora::testing::writeWav(song, 44100, lumora::testing::makeTone(2, 44100, 2, 440)));
    // The soundtrack export is awaited through the HUD, and its output must still carry the
    // filter.
    editor->didPickAudio(song);
    ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    ASSERT_EQ(editor->newVideoUrl->lastPathComponent(), "newVideo.mp4");
    expectFiltered(*editor->newVideoUrl, clip, invert);
}

} // namespace
