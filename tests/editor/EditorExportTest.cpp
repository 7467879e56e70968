/*
 * Drives the video editor through its share button on a headless host and checks the movie it
 * exports. The fixture opens a written clip and can reverse it. It places a styled text and a
 * sticker through the editor's own actions, renders the overlay it expects, and taps share through
 * the UI test driver. Tests then read upright pictures from the result and compare them pixel by
 * pixel with the working video's pictures under that overlay. Other tests cover sharing with
 * nothing placed, a temporary folder that cannot be written, an unreadable or absent working
 * video, and a sticker closed before sharing.
 */
#include "EditorTestSupport.h"
#include "app/ShareViewController.h"
#include "common/NameTables.h"
#include "editor/EditorFlags.h"
#include "foundation/FileManager.h"
#include "foundation/LogCapture.h"
#include "gfx/GraphicsContext.h"
#include "host/HeadlessHost.h"
#include "kits/StickerView.h"
#include "media/Asset.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "player/PlayerView.h"
#include "player/VideoFrameView.h"
#include "testing/DecodedPictures.h"
#include "testing/UiTestDriver.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/Renderer.h"
#include "ui/Screen.h"
#include "ui/Slider.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace lumora;
namespace fx = lumora::testing;

namespace {

// "ffc300" in the colour strip.
constexpr int YellowRow = 16;

// The editor in a navigation stack on a headless window, its share button
// tapped through the UI test driver.
class EditorExportTest : public EditorShareTest {
protected:
    // Pushes the editor for the clip through the base fixture. The editor, host and navigation
    // members used throughout are inherited from it.
    void open(const foundation::Url& clip) { pushEditor(clip); }

    // The HUD is shown before the reversal starts, so its disappearance is the signal that the
    // reversal is over. The final advance lets the main loop run once more before the test reads
    // the new working video.
    void reverse() {
        kits::ProgressHud::show("Please wait");
        editor->startReversal();
        ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
        foundation::RunLoop::main().advance(1);
    }

    // A half-transparent yellow text, grown to twice its size, and a
    // sticker beside it, placed and styled through the editor's actions; the
    // sticker is selected.
    void placeTextAndSticker() {
        // The overlay size is read before anything is added. Both centres are fractions of it,
        // text at 35 % and sticker at 80 % by 65 %, so the layout follows the picture in either
        // orientation.
        gfx::Size overlay = editor->overlayView->bounds().size;
        editor->addTextSticker("HI");
        ASSERT_FALSE(editor->allTxtStickerView.empty());
        text = editor->allTxtStickerView.back();
        // Guards that row 16 of the colour table is still the yellow whose half-alpha values
        // compare looks for. A reordered table would otherwise colour the text wrongly without any
        // failure here.
        ASSERT_EQ(colorHexCodes().at(YellowRow), "ffc300");
        // The button is never shown; it only carries the row as its tag into colorbuttonTapped.
        ui::Button yellow;
        yellow.setTag(YellowRow);
        editor->colorbuttonTapped(&yellow);
        // The value is set and the change handler is then called by hand, as a drag on the slider
        // would. The resulting half alpha is what compare counts in halfTextPixels.
        editor->mainSlider->setValue(0.5);
        editor->mainSliderChanged(editor->mainSlider);
        text->setRotationAndScale(0, 2);
        text->setCenter({overlay.width * 0.35, overlay.height * 0.35});

        auto picture = gfx::Image::named(stickerImageNames().front());
        ASSERT_TRUE(picture);
        editor->addSticker(*picture);
        sticker = editor->allStickerView.back();
        sticker->setCenter({overlay.width * 0.8, overlay.height * 0.65});
        // The sticker added last is the selected one, so it is the one whose handles
        // expectedOverlay hides.
        ASSERT_EQ(editor->selectedStickerView(), sticker);
        // Both flags are set by placing objects. The share tests expect them cleared after a
        // burn-in and kept after a failure.
        ASSERT_TRUE(isStickerAdded && isTextAdded);
    }

    // The overlay as the user sees it without handles, spread over the
    // upright video picture.
    gfx::Image expectedOverlay(gfx::Size upright) {
        // The handles are hidden only for the render and shown again afterwards, so the expected
        // picture has no handle pixels. The share test also expects the handles hidden once share
        // is tapped.
        sticker->hideEditingHandles();
        // Rendered at screen scale. The draw below then stretches the whole overlay onto the
        // upright picture, so for the landscape case any overlay size ends up exactly 160×90.
        auto drawn = ui::renderToImage(*editor->overlayView, ui::Screen::main().scale());
        sticker->showEditingHandles();
        // Not opaque, so compare can read the overlay's alpha. Scale 1 gives one image pixel per
        // video pixel.
        auto context = gfx::GraphicsContext::imageContext(upright, false, 1);
        context->drawImage(drawn, {0, 0, upright.width, upright.height});
        return context->makeImage();
    }

    // Returns whether the driver's tap on "editor.share" went through; each caller asserts it.
    bool tapShare() {
        fx::UiTestDriver driver(host);
        return driver.tap("editor.share");
    }

    // Stays null until a ShareViewController is on top of the stack, so tests pump on it to wait
    // for the share to finish.
    ShareViewController* resultScreen() const {
        return dynamic_cast<ShareViewController*>(navigation->topViewController());
    }

    // Both are set by placeTextAndSticker. Holding them here lets the tests check superview after
    // the export has taken the views off the overlay.
    std::shared_ptr<kits::StickerView> text;
    std::shared_ptr<kits::StickerView> sticker;
};

// Takes the largest gap of the three colour channels and ignores alpha. For example, (10,20,30)
// against (12,25,29) gives 5.
int difference(gfx::Rgba8 a, gfx::Rgba8 b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Premultiplied overlay pixel over an opaque frame pixel.
gfx::Rgba8 over(gfx::Rgba8 top, gfx::Rgba8 below) {
    // The top colour is premultiplied, so it is added as it is, and the frame below is weighted by
    // 1 − alpha/255. For example, (128,98,0,128) over white gives 128+255·127/255 = 255 and 98+127
    // = 225.
    auto mix = [&](int t, int b) { return uint8_t(std::lround(t + b * (255 - top.a) / 255.0)); };
    return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), 255};
}

struct Agreement {
    double covered = 0;   // mean error where the overlay lies
    double uncovered = 0; // mean error elsewhere
    // Counts overlay pixels whose alpha and colour match the half-transparent yellow text.
    int halfTextPixels = 0;
};

// Compares the burned-in picture with the working video's picture under
// the expected overlay, pixel by pixel, all upright.
Agreement compare(const gfx::Image& overlay, const gfx::Image& before, const gfx::Image& after) {
    // Walks the size of after, so overlay and before must be the same size. The caller asserts
    // after against the upright size first.
    Agreement result;
    long coveredSum = 0, coveredCount = 0, otherSum = 0, otherCount = 0;
    for (int y = 0; y < after.pixelHeight(); ++y) {
        for (int x = 0; x < after.pixelWidth(); ++x) {
            gfx::Rgba8 top = overlay.pixel(x, y), was = before.pixel(x, y), is = after.pixel(x, y);
            // Alpha above 100 counts as covered. Pixels with alpha from 1 to 100, the soft edges,
            // go into neither mean. The text check uses ffc300 at half alpha premultiplied:
            // 255·0.5 ≈ 128 red, 195·0.5 ≈ 98 green, alpha near 128, hence the window below 150.
            if (top.a > 100) {
                coveredSum += difference(over(top, was), is);
                ++coveredCount;
                // The text's own pixels: half covered, in its colour.
                if (top.a < 150 && std::abs(top.r - 128) < 12 && std::abs(top.g - 98) < 12)
                    ++result.halfTextPixels;
            } else if (top.a == 0) {
                otherSum += difference(was, is);
                ++otherCount;
            }
        }
    }
    // An empty region yields 255, so the callers' upper limits fail instead of passing on nothing.
    result.covered = coveredCount ? double(coveredSum) / double(coveredCount) : 255;
    result.uncovered = otherCount ? double(otherSum) / double(otherCount) : 255;
    return result;
}

// An opaque 40×40 square of one colour, so colorBox can find the sticker's exact colour in the
// exported frame.
gfx::Image solidPicture(gfx::Color color) {
    auto context = gfx::GraphicsContext::imageContext({40, 40}, true, 1);
    context->setFillColor(color);
    context->fillRect({0, 0, 40, 40});
    return context->makeImage();
}

// The box of the pixels close to a pure colour, as fractions of the picture.
std::optional<gfx::Rect> colorBox(const gfx::Image& picture, gfx::Rgba8 color) {
    // right stays at −1 when no pixel matches, which the check below uses to report that nothing
    // was found.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = 0; y < picture.pixelHeight(); ++y) {
        for (int x = 0; x < picture.pixelWidth(); ++x) {
            // A tolerance of 100 per channel admits colours shifted by compression. Red and blue
            // differ by 255, so the two stickers never match each other.
            if (difference(picture.pixel(x, y), color) > 100)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            // Right and bottom are exclusive, so a single match at x = 5 gives a width of 1.
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    }
    if (right < 0)
        return std::nullopt;
    double w = picture.pixelWidth(), h = picture.pixelHeight();
    // For example, in a 640×360 picture a match from x 10 to 50 gives x ≈ 0.0156 and width 0.0625.
    return gfx::Rect{left / w, top / h, (right - left) / w, (bottom - top) / h};
}

} // namespace

// Places a red sticker at the top-left and a blue one at the bottom-right of the shown picture. It
// then checks that the exported, upright frame has them at the same fractions, for one plain
// transform and three quarter-turn transforms.
TEST_F(EditorExportTest, StickersAtTheCornersAreBurnedInWhereTheyWereSeen) {
    struct Case {
        const char* name;
        std::optional<gfx::AffineTransform> transform;
    };
    // The same 640×360 frames are stored with different track transforms. Three of them turn the
    // picture a quarter turn one way or the other, with or without a translation.
    for (const Case& c :
         {Case{"landscape", {}}, Case{"portrait", gfx::AffineTransform{0, 1, -1, 0, 360, 0}},
          Case{"sideways", gfx::AffineTransform{0, 1, -1, 0, 0, 0}},
          Case{"sideways the other way", gfx::AffineTransform{0, -1, 1, 0, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        open(writeClip(std::string(c.name) + ".mov", false, 640, 360, c.transform));
        ui::View* screen = editor->view();
        player::VideoFrameView* frames = editor->vcPlayer->frameView();
        // The frame view has a video rect only once the player shows a picture. Layout then brings
        // the overlay's frame up to date before it is measured.
        ASSERT_TRUE(pumpUntil([&] { return frames->videoRect().has_value(); }));
        screen->layoutIfNeeded();
        // The overlay lies exactly over the picture the player shows.
        gfx::Rect shown = frames->convertRectTo(*frames->videoRect(), screen);
        gfx::Rect overlay =
            editor->overlayView->convertRectTo(editor->overlayView->bounds(), screen);
        // The overlay must match the shown picture within half a point on each edge; the sticker
        // fractions below depend on that.
        EXPECT_NEAR(overlay.x(), shown.x(), 0.5);
        EXPECT_NEAR(overlay.y(), shown.y(), 0.5);
        EXPECT_NEAR(overlay.width(), shown.width(), 0.5);
        EXPECT_NEAR(overlay.height(), shown.height(), 0.5);

        // A red sticker in the top-left corner and a blue one in the
        // bottom-right corner, where they were seen over the picture.
        struct Placed {
            gfx::Rgba8 color;
            gfx::Rect seen; // as fractions of the picture shown
        };
        std::vector<Placed> placed;
        for (bool topLeft : {true, false}) {
            gfx::Rgba8 color = topLeft ? gfx::Rgba8{255, 0, 0, 255} : gfx::Rgba8{0, 0, 255, 255};
            editor->addSticker(
                solidPicture(topLeft ? gfx::Color::rgb(255, 0, 0) : gfx::Color::rgb(0, 0, 255)));
            auto sticker = editor->allStickerView.back();
            ui::View* content = sticker->contentView().get();
            // The content view's box on screen is what the user sees of the sticker. The offset
            // between it and the sticker's centre is kept when the sticker is moved.
            gfx::Rect box = content->convertRectTo(content->bounds(), screen);
            // Two points inside the shown corner, so the whole square stays within the picture.
            gfx::Point corner = topLeft ? gfx::Point{shown.x() + 2, shown.y() + 2}
                                        : gfx::Point{shown.maxX() - box.width() - 2,
                                                     shown.maxY() - box.height() - 2};
            gfx::Point center = sticker->center();
            // Shifts the centre by the gap between the box origin and the target. For example,
            // centre (100,100), box at (80,80) and corner (2,2) give a new centre of (22,22).
            sticker->setCenter({center.x + corner.x - box.x(), center.y + corner.y - box.y()});
            // Measured again, so seen records where the sticker actually ended up, not where it
            // was asked to go.
            box = content->convertRectTo(content->bounds(), screen);
            // Stored as fractions of the shown picture, to compare directly with colorBox's
            // fractions of the exported frame whatever the display size.
            placed.push_back(
                {color,
                 {(box.x() - shown.x()) / shown.width(), (box.y() - shown.y()) / shown.height(),
                  box.width() / shown.width(), box.height() / shown.height()}});
        }

        ASSERT_TRUE(tapShare());
        ASSERT_TRUE(pumpUntil([&] { return resultScreen() != nullptr; }));
        // Samples the frame at 6/12, half a second in.
        auto after = fx::uprightPictures(*editor->newVideoUrl, {media::Time::make(6, 12)});
        ASSERT_EQ(after.size(), 1u);
        for (const Placed& p : placed) {
            auto burned = colorBox(after[0], p.color);
            ASSERT_TRUE(burned);
            // Within 1 % of the frame of where it was seen.
            EXPECT_NEAR(burned->x(), p.seen.x(), 0.01);
            EXPECT_NEAR(burned->y(), p.seen.y(), 0.01);
            EXPECT_NEAR(burned->maxX(), p.seen.maxX(), 0.01);
            EXPECT_NEAR(burned->maxY(), p.seen.maxY(), 0.01);
        }
        // Returns to the root so the next case's open pushes a fresh editor.
        navigation->popToRootViewController(false);
        foundation::RunLoop::main().advance(1);
    }
}

// With nothing placed there is no burn-in. The result screen is on top straight after the tap,
// without a HUD, and it gets the working video itself.
TEST_F(EditorExportTest, ShareWithNothingPlacedPushesTheWorkingVideoAtOnce) {
    open(writeClip("clip.mov", false));
    ASSERT_TRUE(tapShare());
    EXPECT_FALSE(kits::ProgressHud::isVisible());
    ASSERT_TRUE(resultScreen());
    EXPECT_TRUE(resultScreen()->isVideo);
    EXPECT_EQ(resultScreen()->videoURL, editor->newVideoUrl);
    EXPECT_EQ(resultScreen()->modalPresentationStyle(), ui::ModalPresentationStyle::CurrentContext);
}

// Reverses a small clip, places text and a sticker, and shares. It checks the editor's state after
// the burn-in, that the working video's frames run backwards, and that sampled frames of the
// burned copy match the working video under the expected overlay. A second share then reuses that
// copy.
TEST_F(EditorExportTest, ReversedVideoGetsTheObjectsBurnedInUprightWhereTheyWerePlaced) {
    struct Case {
        const char* name;
        std::optional<gfx::AffineTransform> transform;
        gfx::Size upright;
    };
    for (const Case& c : {Case{"landscape", {}, {160, 90}},
                          Case{"portrait", gfx::AffineTransform{0, 1, -1, 0, 90, 0}, {90, 160}}}) {
        SCOPED_TRACE(c.name);
        open(writeClip(std::string(c.name) + ".mov", true, 160, 90, c.transform));
        reverse();
        // Copied before the share replaces newVideoUrl.
        const foundation::Url working = *editor->newVideoUrl;
        placeTextAndSticker();
        // Rendered before sharing, because the share takes both views off the overlay.
        gfx::Image overlay = expectedOverlay(c.upright);

        ASSERT_TRUE(tapShare());
        // Checked right after the tap, while the burn-in still runs and before the result screen
        // appears.
        EXPECT_EQ(kits::ProgressHud::status(), "Creating..");
        EXPECT_FALSE(sticker->editingHandlesShown());
        EXPECT_FALSE(isStickerAdded);
        EXPECT_FALSE(isTextAdded);
        ASSERT_TRUE(pumpUntil([&] { return resultScreen() != nullptr; }));
        EXPECT_FALSE(kits::ProgressHud::isVisible());

        ASSERT_TRUE(editor->newVideoUrl);
        const foundation::Url burned = *editor->newVideoUrl;
        EXPECT_NE(burned, working);
        EXPECT_EQ(resultScreen()->videoURL, burned);
        EXPECT_EQ(text->superview(), nullptr);
        EXPECT_EQ(sticker->superview(), nullptr);
        // The editor's lists keep their entries even though the views have left the overlay.
        EXPECT_EQ(editor->allStickerView.size(), 2u);
        EXPECT_EQ(editor->allTxtStickerView.size(), 1u);
        EXPECT_EQ(editor->containerView->subviews().front().get(), editor->overlayView.get());
        EXPECT_EQ(editor->player->currentItem()->asset()->url(), burned);
        EXPECT_EQ(editor->player->rate(), 0);

        // The clip's 12 frames carry indices 0 to 11, so after reversal the first frame read must
        // be index 11.
        std::vector<int> reversed;
        for (int i = 11; i >= 0; --i)
            reversed.push_back(i);
        std::vector<int> shown;
        for (const auto& frame : fx::readFrames(working))
            shown.push_back(frame.index);
        EXPECT_EQ(shown, reversed);
        std::vector<media::Time> times;
        // Samples early, middle and late frames at 1/12, 6/12 and 10/12.
        for (int i : {1, 6, 10})
            times.push_back(media::Time::make(i, 12));
        auto before = fx::uprightPictures(working, times),
             after = fx::uprightPictures(burned, times);
        for (size_t i = 0; i < times.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(after[i].pixelWidth(), int(c.upright.width));
            ASSERT_EQ(after[i].pixelHeight(), int(c.upright.height));
            Agreement agreement = compare(overlay, before[i], after[i]);
            // Under the overlay up to 16 of error is allowed, elsewhere 8. At least 10 half-text
            // pixels show the text was burned at half alpha, not opaque and not missing.
            EXPECT_LE(agreement.covered, 16);
            EXPECT_LE(agreement.uncovered, 8);
            EXPECT_GE(agreement.halfTextPixels, 10);
        }

        // Back from the result screen, a second share has nothing new to burn.
        foundation::RunLoop::main().advance(1);
        // After popping back to the editor, share finds nothing new and gives the already burned
        // URL without a HUD.
        navigation->popViewController(false);
        foundation::RunLoop::main().advance(1);
        ASSERT_TRUE(tapShare());
        EXPECT_FALSE(kits::ProgressHud::isVisible());
        ASSERT_TRUE(resultScreen());
        EXPECT_EQ(resultScreen()->videoURL, burned);
        navigation->popToRootViewController(false);
        foundation::RunLoop::main().advance(1);
    }
}

// Makes the burn-in fail by putting a regular file where the temporary folder was. It checks that
// the working video, player item, placed views, flags and editor screen all stay and that the
// failure is logged. Then it removes the file and shows that the next share succeeds.
TEST_F(EditorExportTest, FailedBurnInKeepsTheWorkingVideoTheObjectsAndTheFlags) {
    open(writeClip("clip.mov", true));
    foundation::RunLoop::main().advance(1);
    const foundation::Url working = *editor->newVideoUrl;
    auto item = editor->player->currentItem();
    placeTextAndSticker();

    // The processor cannot write its movie where temporary files go.
    std::string folder = foundation::FileManager::defaultManager().temporaryDirectory().path();
    // The path is taken to end in a separator. Dropping it names the folder itself, so the folder
    // can be replaced by a file of the same name.
    folder.pop_back();
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "in the way";
    ASSERT_TRUE(std::filesystem::is_regular_file(folder));
    // Collects log lines from here on; the search below runs over them.
    foundation::LogCapture log;
    ASSERT_TRUE(tapShare());
    ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    EXPECT_EQ(editor->newVideoUrl, working);
    EXPECT_EQ(editor->player->currentItem(), item);
    EXPECT_EQ(text->superview(), editor->overlayView.get());
    EXPECT_EQ(sticker->superview(), editor->overlayView.get());
    EXPECT_TRUE(isStickerAdded);
    EXPECT_TRUE(isTextAdded);
    EXPECT_EQ(navigation->topViewController(), editor.get());
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || line.find("The overlay was not burned in") != std::string::npos;
    EXPECT_TRUE(logged);

    // Once the folder is back, the next share burns them in.
    std::filesystem::remove(folder);
    ASSERT_TRUE(tapShare());
    ASSERT_TRUE(pumpUntil([&] { return resultScreen() != nullptr; }));
    EXPECT_NE(editor->newVideoUrl, working);
    EXPECT_EQ(text->superview(), nullptr);
}

// Both an unreadable file and no URL at all stop the share before any HUD. Flags, views and the
// working URL stay.
TEST_F(EditorExportTest, WorkingVideoWithoutPictureFailsBeforeProcessingAndKeepsTheFlags) {
    open(writeClip("clip.mov", false));
    placeTextAndSticker();
    auto broken = scratch("broken.mov");
    ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(
        std::string_view("not a movie"), broken));
    for (std::optional<foundation::Url> working :
         {std::optional(broken), std::optional<foundation::Url>()}) {
        editor->newVideoUrl = working;
        ASSERT_TRUE(tapShare());
        // Runs until idle rather than pumping for a condition, since no work is expected to start.
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(kits::ProgressHud::isVisible());
        EXPECT_EQ(editor->newVideoUrl, working);
        EXPECT_TRUE(isStickerAdded);
        EXPECT_TRUE(isTextAdded);
        EXPECT_EQ(text->superview(), editor->overlayView.get());
        EXPECT_EQ(navigation->topViewController(), editor.get());
    }
}

// The fixture's pointer is released before close, so the fixture no longer holds the closed view.
// The raw pointer keeps it reachable for the call.
TEST_F(EditorExportTest, ClosedStickerIsLeftOutOfTheBurnIn) {
    open(writeClip("clip.mov", false));
    placeTextAndSticker();
    kits::StickerView* closed = sticker.get();
    sticker.reset();
    closed->close();
    ASSERT_TRUE(tapShare());
    ASSERT_TRUE(pumpUntil([&] { return resultScreen() != nullptr; }));
    EXPECT_EQ(text->superview(), nullptr);
    // After close one sticker remains listed, and the share still completes and takes the text off
    // the overlay.
    EXPECT_EQ(editor->allStickerView.size(), 1u);
}
