/*
 * Tests of the BackplayViewController editor screen. BackplayLoadTest opens an editor through
 * openEditor and checks what loading sets up: the start tool picked by the button tag, slider and
 * text box defaults, the aspect-fitted overlay, orientation codes, the gesture handlers, the
 * end-of-play loop and its teardown, and the global flags. BackplaySceneTest pushes the editor
 * onto a navigation stack in a headless host and drives it with touches. It checks that the
 * progress indicator of a reversal blocks every touch and that gestures on the video move nothing.
 * Many checks first run the main queue, where loading and reversal results land.
 */
#include "EditorTestSupport.h"
#include "editor/EditorFlags.h"
#include "editor/EditorTool.h"
#include "foundation/NotificationCenter.h"
#include "gfx/AffineTransform.h"
#include "gfx/Font.h"
#include "host/HeadlessHost.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "player/PlayerView.h"
#include "player/VideoFrameView.h"
#include "testing/MediaFixtures.h"
#include "testing/UiTestDriver.h"
#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/PinchGestureRecognizer.h"
#include "ui/RotationGestureRecognizer.h"
#include "ui/Slider.h"
#include "ui/Storyboard.h"
#include "ui/TextView.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace lumora;

namespace {

class BackplayLoadTest : public EditorTest {};

TEST_F(BackplayLoadTest, StartToolFollowsTheButtonTag) {
    struct Case {
        int tag;
        bool hud;
        bool textShown;
        bool stickerIn;
    };
    auto clip = writeClip("clip.mov", false);
    // Tag 1 starts a reversal under the indicator, 4 brings the sticker panel in, and 5 opens a
    // new text entry. Tags 0 and 7 open nothing.
    for (Case c :
         {Case{1, true, false, false}, Case{4, false, false, true}, Case{5, false, true, false},
          Case{0, false, false, false}, Case{7, false, false, false}}) {
        SCOPED_TRACE(c.tag);
        // The indicator is reset for each case so that one case's state cannot leak into the next.
        kits::ProgressHud::reset();
        // Animations are off only while the editor opens, so its view changes take effect at once.
        // They are turned back on before the checks and the next case.
        ui::View::setAnimationsEnabled(false);
        auto editor = openEditor(clip, c.tag);
        ui::View::setAnimationsEnabled(true);
        EXPECT_EQ(kits::ProgressHud::isVisible(), c.hud);
        if (c.hud) {
            EXPECT_EQ(kits::ProgressHud::status(), "Processing..");
        }
        EXPECT_EQ(!editor->textView->isHidden(), c.textShown);
        EXPECT_EQ(editor->isTextNew, c.textShown);
        EXPECT_EQ(editor->stickerViewBottomConstraint->constant() == 0, c.stickerIn);
        // The player starts on the picked video, whatever the tag.
        ASSERT_TRUE(editor->player);
        EXPECT_EQ(editor->player->currentItem()->asset()->url(), clip);
        // A result is adopted only in a later turn of the main queue.
        EXPECT_EQ(editor->newVideoUrl, clip);
        if (c.tag == 1) {
            // The reversal started at once; its result arrives on the main queue.
            ASSERT_TRUE(pumpUntil([&] { return !kits::ProgressHud::isVisible(); }));
            EXPECT_EQ(editor->newVideoUrl->lastPathComponent(), "outputvideo.mp4");
        }
    }
}

TEST_F(BackplayLoadTest, LoadSetsTheAdjustmentStartValues) {
    auto editor = openEditor(writeClip("clip.mov", false), 0);
    EXPECT_FLOAT_EQ(editor->effectSlider->minimumValue(), 0);
    EXPECT_FLOAT_EQ(editor->effectSlider->value(), 0.4f);
    EXPECT_FLOAT_EQ(editor->effectSlider->maximumValue(), 0.8f);
    EXPECT_EQ(editor->effectNameLbl->text(), "Brightness");
    EXPECT_EQ(editor->effectTag, 1);
    EXPECT_EQ(editor->catBtnTag, 0);
}

TEST_F(BackplayLoadTest, TextBoxSitsInTheTextPanelWithTheBoldFont) {
    auto editor = openEditor(writeClip("clip.mov", false), 0);
    ui::TextView& box = *editor->textBox;
    ASSERT_EQ(box.superview(), editor->textView);
    gfx::Rect panel = editor->textView->bounds();
    // The box is inset 30 points on each side, starts 120 down, and is half the panel tall. For
    // example, a 375 x 600 panel gives {30, 120, 315, 300}.
    EXPECT_EQ(box.frame(), (gfx::Rect{30, 120, panel.width() - 60, panel.height() * 0.5}));
    ASSERT_TRUE(editor->selectedFont);
    EXPECT_EQ(editor->selectedFont->name(), "Poppins-Bold");
    EXPECT_EQ(editor->selectedFont->pointSize(), 30);
    EXPECT_EQ(box.font().name(), "Poppins-Bold");
    EXPECT_EQ(box.textColor(), gfx::Color::white());
    EXPECT_EQ(box.textAlignment(), gfx::TextAlignment::Center);
    EXPECT_EQ(box.textContainerInset(), (ui::EdgeInsets{120, 10, 10, 10}));
    EXPECT_EQ(box.autocorrectionType(), ui::AutocorrectionType::No);
    EXPECT_EQ(box.layerLook().cornerRadius, 20);
    EXPECT_EQ(box.layerLook().shadowOpacity, 0.4);
    EXPECT_FALSE(box.clipsToBounds());
}

TEST_F(BackplayLoadTest, OverlayIsThePictureAsShownCenteredOnThePlayer) {
    // 192 x 108 keeps the 16:9 proportions of a 1920 x 1080 recording.
    struct Case {
        const char* name;
        std::optional<gfx::AffineTransform> transform;
        bool upright; // shown taller than wide
    };
    for (Case c : {Case{"portrait", gfx::AffineTransform{0, 1, -1, 0, 108, 0}, true},
                   Case{"sideways", gfx::AffineTransform{0, 1, -1, 0, 0, 0}, true},
                   Case{"landscape", std::nullopt, false},
                   Case{"upside down", gfx::AffineTransform{-1, 0, 0, -1, 0, 0}, false}}) {
        SCOPED_TRACE(c.name);
        auto clip = writeClip(std::string(c.name) + ".mov", false, 192, 108, c.transform);
        auto editor = openEditor(clip, 0);
        gfx::Size area = editor->playerView->bounds().size;
        // Aspect-fitted: one side fills the player view, the other keeps
        // the picture's proportions.
        double width = c.upright ? std::min(area.width, area.height * 108 / 192) : area.width;
        double height = c.upright ? width * 192 / 108 : area.width * 108 / 192;
        EXPECT_NEAR(*editor->assetWidth, width, 0.005);
        EXPECT_NEAR(*editor->assetHeight, height, 0.005);
        // The asset sizes above are read straight after opening. The overlay is checked only after
        // the main queue drains, so any queued placement has run.
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(editor->overlayView->superview(), editor->containerView);
        // The overlay must be the first of the container's subviews, not merely one of them.
        EXPECT_EQ(editor->containerView->subviews().front().get(), editor->overlayView.get());
        EXPECT_NEAR(editor->overlayView->bounds().size.width, width, 0.005);
        EXPECT_NEAR(editor->overlayView->bounds().size.height, height, 0.005);
        EXPECT_EQ(editor->overlayView->center(), editor->playerView->center());
        EXPECT_TRUE(editor->overlayView->clipsToBounds());
    }
}

TEST_F(BackplayLoadTest, OrientationCodesFollowTheTurnWithOrWithoutAnOffset) {
    // Indexed by the recording's quarter turns: no turn gives 4, one turn gives 1, two give 3,
    // three give 2.
    const int64_t codeOfTurns[4] = {4, 1, 3, 2};
    int written = 0;
    for (const auto& turned : lumora::testing::turnedRecordings()) {
        SCOPED_TRACE(turned.name);
        // The running counter gives each recording its own file, so no case overwrites another's
        // clip.
        auto clip = writeClip("oriented" + std::to_string(written++) + ".mov", false, 160, 90,
                              turned.transform(160, 90));
        auto editor = std::make_shared<BackplayViewController>();
        EXPECT_EQ(editor->videoOrientation(media::Asset::make(clip)),
                  codeOfTurns[turned.quarterTurns]);
        EXPECT_TRUE(editor->assetVideoTrack);
    }
    auto editor = std::make_shared<BackplayViewController>();
    // A plain recording with no transform gives the same code as no turn.
    EXPECT_EQ(editor->videoOrientation(media::Asset::make(writeClip("plain.mov", false))), 4);
    auto sound = scratch("tone.m4a");
    lumora::testing::writeM4a(sound, 44100, lumora::testing::makeTone(1, 44100, 0.5, 440, 0.5));
    // An audio-only asset gives 3 and leaves assetVideoTrack empty, while every video asset above
    // sets it.
    EXPECT_EQ(editor->videoOrientation(media::Asset::make(sound)), 3);
    EXPECT_FALSE(editor->assetVideoTrack);
}

TEST_F(BackplayLoadTest, GesturesMoveScaleAndTurnTheirView) {
    auto editor = openEditor(writeClip("clip.mov", false), 0);
    auto target = std::make_shared<ui::View>(gfx::Rect{0, 0, 100, 100});
    editor->playerView->addSubview(target);

    using State = ui::GestureRecognizer::State;
    using ui::SyntheticGesture;

    auto pinch = std::make_shared<ui::PinchGestureRecognizer>();
    pinch->addTarget([&](ui::GestureRecognizer& r) {
        editor->pinchRecognizedWithPinch(static_cast<ui::PinchGestureRecognizer&>(r));
    });
    target->addGestureRecognizer(pinch);
    // The handler multiplies the view's transform by the recognizer's scale and then resets the
    // scale to 1. Two callbacks at 1.1 therefore give 1.1 * 1.1 = 1.21 on both axes.
    pinch->applySynthetic(SyntheticGesture::Pinch, State::Began, 1.1, {});
    pinch->applySynthetic(SyntheticGesture::Pinch, State::Changed, 1.1, {});
    EXPECT_NEAR(target->transform().a, 1.21, 1e-9);
    EXPECT_NEAR(target->transform().d, 1.21, 1e-9);
    EXPECT_DOUBLE_EQ(pinch->scale(), 1);

    auto rotation = std::make_shared<ui::RotationGestureRecognizer>();
    rotation->addTarget([&](ui::GestureRecognizer& r) {
        editor->handleRotateWithRecognizer(static_cast<ui::RotationGestureRecognizer&>(r));
    });
    target->addGestureRecognizer(rotation);
    // Each gesture starts from the identity transform so its result can be read alone.
    target->setTransform(gfx::AffineTransform::identity());
    // A quarter turn puts sin(π/2) = 1 into the transform's b. The recognizer's rotation is reset
    // to 0, as the pinch's scale was.
    rotation->applySynthetic(SyntheticGesture::Rotation, State::Began, M_PI / 2, {});
    EXPECT_NEAR(target->transform().b, 1, 1e-9);
    EXPECT_DOUBLE_EQ(rotation->rotation(), 0);

    auto pan = std::make_shared<ui::PanGestureRecognizer>();
    pan->addTarget([&](ui::GestureRecognizer& r) {
        editor->handlePanGestureWithSender(static_cast<ui::PanGestureRecognizer&>(r));
    });
    target->setTransform(gfx::AffineTransform::identity());
    target->addGestureRecognizer(pan);
    // The 100 x 100 target starts centred at {50, 50}; a translation of {10, 20} moves it to {60,
    // 70}.
    pan->applySynthetic(SyntheticGesture::Pan, State::Began, 0, {10, 20});
    EXPECT_EQ(target->center(), (gfx::Point{60, 70}));
    // The Ended state does not move the view, even with a new translation.
    pan->applySynthetic(SyntheticGesture::Pan, State::Ended, 0, {30, 30});
    EXPECT_EQ(target->center(), (gfx::Point{60, 70}));
}

TEST_F(BackplayLoadTest, LeavingPausesAndEndsTheLoop) {
    auto editor = openEditor(writeClip("clip.mov", false), 0);
    foundation::RunLoop::main().runUntilIdle();
    // After loading, exactly one end-of-play observer is registered, and the video is playing.
    ASSERT_EQ(editor->endOfPlayObservers().size(), 1u);
    EXPECT_NE(editor->player->rate(), 0);
    editor->player->pause();
    // The picked video's end brings it back to the start, playing.
    foundation::NotificationCenter::defaultCenter().post(
        media::PlayerItem::didPlayToEndTimeNotification, editor->player->currentItem().get());
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_NE(editor->player->rate(), 0);

    // Leaving the screen pauses the player and removes the observer, so a later end notification
    // no longer restarts playback.
    editor->viewWillDisappear(false);
    EXPECT_EQ(editor->player->rate(), 0);
    EXPECT_TRUE(editor->endOfPlayObservers().empty());
    foundation::NotificationCenter::defaultCenter().post(
        media::PlayerItem::didPlayToEndTimeNotification, editor->player->currentItem().get());
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(editor->player->rate(), 0);
}

TEST_F(BackplayLoadTest, ShownInANavigationStackItHidesTheBarAndSwipeBackAndBackPops) {
    auto root = std::make_shared<ui::ViewController>();
    auto navigation = std::make_shared<ui::NavigationController>(root);
    host::HeadlessHost host;
    host.show(navigation);
    // One second of the main loop lets the host finish showing the navigation stack before the
    // push.
    foundation::RunLoop::main().advance(1);

    auto editor = std::make_shared<BackplayViewController>();
    HomeRouteInputs inputs;
    inputs.isFirst = true;
    inputs.selectedUrl = writeClip("clip.mov", false);
    // The inputs stand in for what the home screen passes: a first visit with the picked clip.
    editor->receiveHomeInputs(inputs);
    navigation->pushViewController(editor, false);
    foundation::RunLoop::main().advance(1);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_FALSE(navigation->interactivePopGestureRecognizer()->isEnabled());

    // Back pops to the root and also stops playback and the end-of-play loop, as leaving does.
    editor->backBtn(nullptr);
    foundation::RunLoop::main().advance(1);
    EXPECT_EQ(navigation->topViewController(), root.get());
    EXPECT_EQ(editor->player->rate(), 0);
    EXPECT_TRUE(editor->endOfPlayObservers().empty());
}

TEST_F(BackplayLoadTest, StoryboardMakesTheEditorAndFlagsStartClear) {
    // The scene must be registered before the storyboard can make the editor from its identifier.
    BackplayViewController::registerScene();
    auto screen = ui::Storyboard::main().instantiate("BackplayViewController");
    ASSERT_TRUE(std::dynamic_pointer_cast<HomeRouteTarget>(screen));
    // These flags are globals shared by every editor screen, so tests that set them must clear
    // them again.
    EXPECT_FALSE(isStickerAdded);
    EXPECT_FALSE(isTextAdded);
    EXPECT_FALSE(isFrameApplied);
}

TEST_F(BackplayLoadTest, FlagsCarryOverToTheNextEditorScreen) {
    auto clip = writeClip("clip.mov", false);
    openEditor(clip, 0);
    isStickerAdded = true;
    isFrameApplied = true;
    // Opening a second editor does not reset the flags set after the first.
    auto next = openEditor(clip, 0);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(isStickerAdded);
    EXPECT_FALSE(isTextAdded);
    EXPECT_TRUE(isFrameApplied);
    // Cleared here so later tests, such as the storyboard one, see them false.
    isStickerAdded = false;
    isFrameApplied = false;
}

TEST_F(BackplayLoadTest, PlayerViewShowsThePlayersPictures) {
    auto view = std::make_shared<player::PlayerView>(gfx::Rect{0, 0, 320, 180});
    auto player = media::Player::make(writeClip("clip.mov", false));
    view->setPlayer(player);
    // The button's title is the action it will take: "Play" while paused, "Pause" while playing.
    EXPECT_EQ(view->playPauseButton()->currentTitle(), "Play");
    view->togglePlayback();
    EXPECT_NE(player->rate(), 0);
    EXPECT_EQ(view->playPauseButton()->currentTitle(), "Pause");
    ASSERT_TRUE(pumpUntil([&] {
        // The loop is advanced one twenty-fourth of a second at a time until the frame view holds
        // a frame.
        foundation::RunLoop::main().advance(1.0 / 24);
        return view->frameView()->currentFrame().has_value();
    }));
    auto shown = view->frameView()->videoRect();
    ASSERT_TRUE(shown);
    // The picture shown fills the 320 x 180 view to within half a point.
    EXPECT_NEAR(shown->size.width, 320, 0.5);
    EXPECT_NEAR(shown->size.height, 180, 0.5);
}

TEST_F(BackplayLoadTest, EveryFontOfferedForTextLoads) {
    BackplayViewController editor;
    // The list holds 64 names, from "Aurelig-Regular" to "Yellowtail". Each must resolve to a
    // font, or the name is printed with the failure.
    ASSERT_EQ(editor.fontArr.size(), 64u);
    EXPECT_EQ(editor.fontArr.front(), "Aurelig-Regular");
    EXPECT_EQ(editor.fontArr.back(), "Yellowtail");
    for (const auto& name : editor.fontArr) {
        auto font = gfx::Font::named(name, 14);
        EXPECT_TRUE(font) << name;
    }
}

// The editor in a real navigation stack, driven through touches: the layer
// that holds the overlay must not swallow the touches meant for what lies
// beneath it.
class BackplaySceneTest : public EditorOnScreenTest {
protected:
    // `settle`: run the main queue after the push, so the video plays.
    void open(int btnTag = 0, bool settle = true) {
        // With settle false the main queue is not run after the push, so work started by the tag,
        // such as the opening reversal, is still in flight.
        pushEditor(writeClip("clip.mov", false), btnTag, settle);
    }

    ui::View* toolCell(EditorTool tool) const {
        // Cells are found by the tool's enum value as the item index.
        return editor->mainCollection->cellForItem(ui::IndexPath::forItem(int(tool)));
    }

    // A finger down and up at the view's centre whatever lies on top, with
    // no turn of the main queue in between or after.
    void touchThrough(ui::View* view) {
        ASSERT_TRUE(view);
        // The centre is converted out of the view's own bounds before the host touches it.
        gfx::Point center = view->convertPointTo(view->bounds().center(), nullptr);
        host.touchDown(nextFinger, center);
        // Each down-up pair uses a new finger number, so no touch reuses an earlier one.
        host.touchUp(nextFinger++, center);
    }

    // Tries Back, the play/pause button, two tools and REVERSE while the
    // indicator is up; none of them may see the touch.
    void tapEverythingDuringTheRun(lumora::testing::UiTestDriver& driver) {
        std::vector<ui::View*> targets{driver.find("editor.back"), driver.find("player.playPause"),
                                       toolCell(EditorTool::Filters),
                                       toolCell(EditorTool::Stickers),
                                       toolCell(EditorTool::Reverse)};
        for (ui::View* target : targets) {
            ASSERT_TRUE(kits::ProgressHud::isVisible());
            ASSERT_TRUE(target);
            // Covered: the driver will not even send the touch.
            EXPECT_FALSE(driver.tap(target));
            touchThrough(target);
        }
    }

    // Taps REVERSE with the video playing or paused, then everything else
    // while the run goes on; one run, and nothing else, happens.
    void reverseWithTouchesDuringTheRun(bool playing) {
        open();
        lumora::testing::UiTestDriver driver(host);
        if (!playing) {
            ASSERT_TRUE(driver.tap("player.playPause"));
        }
        // The test checks that pausing worked before the run starts, so the playing state after
        // the run can be compared.
        ASSERT_EQ(editor->player->rate() != 0, playing);

        editor->didSelectItem(*editor->mainCollection,
                              ui::IndexPath::forItem(int(EditorTool::Reverse)));
        // Choosing REVERSE puts up the indicator with "Please wait" at once, before any queue
        // turn.
        ASSERT_EQ(kits::ProgressHud::status(), "Please wait");
        tapEverythingDuringTheRun(driver);
        EXPECT_EQ(kits::ProgressHud::status(), "Please wait");
        EXPECT_EQ(navigation->topViewController(), editor.get());
        // The chosen tool stays REVERSE, the video keeps its playing state, and both panels stay
        // out. None of the touches reached the screen.
        EXPECT_EQ(editor->mainCollectBtnIndex, int64_t(EditorTool::Reverse));
        EXPECT_EQ(editor->player->rate() != 0, playing);
        EXPECT_NE(editor->effectsViewBottomConstraint->constant(), 0);
        EXPECT_NE(editor->stickerViewBottomConstraint->constant(), 0);

        // One run only: the result is the clip reversed once.
        ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
        ASSERT_EQ(editor->newVideoUrl->lastPathComponent(), "outputvideo.mp4");
        std::vector<int> shown;
        for (const auto& frame : lumora::testing::readFrames(*editor->newVideoUrl))
            shown.push_back(frame.index);
        // The clip's frames 0 to 11 come back in exactly reversed order, which shows a single
        // reversal pass.
        EXPECT_EQ(shown, (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
        EXPECT_TRUE(driver.tap("editor.back"));
    }

    // The finger numbering starts at 500 and rises with every touchThrough.
    int nextFinger = 500;
};

TEST_F(BackplaySceneTest, PlayerControlsAndBackButtonTakeTouches) {
    open();
    lumora::testing::UiTestDriver driver(host);
    ASSERT_NE(editor->player->rate(), 0);
    ASSERT_TRUE(driver.tap("player.playPause"));
    EXPECT_EQ(editor->player->rate(), 0);
    ASSERT_TRUE(driver.tap("player.playPause"));
    EXPECT_NE(editor->player->rate(), 0);

    ASSERT_TRUE(driver.tap("editor.back"));
    foundation::RunLoop::main().advance(1);
    EXPECT_EQ(navigation->topViewController(), root.get());
}

// Where every view of the window lies and how it is turned.
struct Placement {
    gfx::Rect frame;
    gfx::AffineTransform transform;
    friend bool operator==(const Placement&, const Placement&) = default;
};

void collectPlacements(const ui::View& view, std::map<const ui::View*, Placement>& into) {
    // Each view is keyed by its address, with its frame and transform.
    into[&view] = {view.frame(), view.transform()};
    for (const auto& subview : view.subviews())
        collectPlacements(*subview, into);
}

std::map<const ui::View*, Placement> placements(host::HeadlessHost& host) {
    std::map<const ui::View*, Placement> all;
    // Pending layout is done first, so it does not count as a move between two looks.
    host.window().layoutIfNeeded();
    collectPlacements(host.window(), all);
    return all;
}

// The views whose place changed between two looks, by identifier.
std::vector<std::string> moved(const std::map<const ui::View*, Placement>& before,
                               const std::map<const ui::View*, Placement>& after) {
    std::vector<std::string> names;
    for (const auto& [view, placement] : after) {
        auto was = before.find(view);
        // Only views present in both looks are compared. Views added or removed in between are not
        // reported.
        if (was != before.end() && !(was->second == placement))
            names.push_back(view->accessibilityIdentifier().empty()
                                ? std::string("(unnamed)")
                                : view->accessibilityIdentifier());
    }
    return names;
}

TEST_F(BackplaySceneTest, GesturesOnTheVideoAwayFromObjectsMoveNothing) {
    // A phone's portrait recording, stored sideways.
    pushEditor(writeClip("portrait.mov", false, 160, 90, gfx::AffineTransform{0, 1, -1, 0, 90, 0}),
               4);
    lumora::testing::UiTestDriver driver(host);
    // Still, so the scrubber's thumb stays where it is.
    editor->player->pause();
    driver.pump(1);
    const gfx::Point onTheVideo{195, 300};
    // The gesture point must lie on the overlay, so the test does exercise gestures over the
    // video.
    ASSERT_TRUE(editor->overlayView->frame().contains(
        editor->containerView->convertPointFrom(onTheVideo, nullptr)));
    auto before = placements(host);

    driver.dragFrom(onTheVideo, {95, -82});
    driver.twoFingerGesture(onTheVideo, 1.6, 0);
    driver.twoFingerGesture(onTheVideo, 1, M_PI / 3);
    host.wheelPinch(onTheVideo, 1.5);
    host.wheelRotate(onTheVideo, 0.5);
    driver.pump(1);
    // No view of the whole window moved after drags, two-finger pinches and turns, or wheel pinch
    // and rotate.
    EXPECT_EQ(moved(before, placements(host)), std::vector<std::string>{});

    // An object still moves by its own body, and the video stays put.
    ASSERT_TRUE(driver.tap(editor->stickerScrollView->subviews().at(0).get()));
    ASSERT_EQ(editor->allStickerView.size(), 1u);
    auto sticker = editor->allStickerView[0];
    gfx::Point placed = sticker->center();
    ASSERT_TRUE(driver.drag(sticker.get(), {-60, 40}));
    // The sticker follows the drag to within a point.
    EXPECT_NEAR(sticker->center().x, placed.x - 60, 1);
    EXPECT_NEAR(sticker->center().y, placed.y + 40, 1);
    auto withSticker = placements(host);
    driver.dragFrom({60, 160}, {120, 90});
    driver.twoFingerGesture({80, 200}, 0.6, -M_PI / 4, 30);
    driver.pump(1);
    // Gestures away from the sticker leave it and every other view in place. The player view also
    // keeps the frame from before any gesture.
    EXPECT_EQ(moved(withSticker, placements(host)), std::vector<std::string>{});
    EXPECT_EQ(editor->playerView->frame(), before.at(editor->playerView).frame);
}

TEST_F(BackplaySceneTest, TextPanelCrossDropsTheEntry) {
    // Tag 5 opens the text panel with the box already focused.
    open(5);
    lumora::testing::UiTestDriver driver(host);
    ASSERT_FALSE(editor->textView->isHidden());
    ASSERT_TRUE(editor->textBox->isFirstResponder());
    driver.typeText("hello");
    EXPECT_EQ(editor->textBox->text(), "hello");
    ASSERT_TRUE(driver.tap("editor.textEntry.Cross"));
    EXPECT_TRUE(editor->textView->isHidden());
    // The cross hides the panel, clears the typed text and takes the focus away from the box.
    EXPECT_EQ(editor->textBox->text(), "");
    EXPECT_FALSE(editor->textBox->isFirstResponder());
    // The rest of the screen is usable again. The pop's animation is still
    // running when the test ends, so the process exits with it in flight.
    EXPECT_TRUE(driver.tap("editor.back"));
}

TEST_F(BackplaySceneTest, IndicatorOfTheOpeningReversalBlocksEveryTouch) {
    // The queue is not run after the push, so the indicator of the reversal started by tag 1 is
    // still up.
    open(1, false);
    lumora::testing::UiTestDriver driver(host);
    ASSERT_EQ(kits::ProgressHud::status(), "Processing..");
    ASSERT_TRUE(kits::ProgressHud::overlayView());
    // The indicator's overlay covers the whole window, which is what keeps touches from the views
    // beneath.
    EXPECT_EQ(kits::ProgressHud::overlayView()->frame(), host.window().bounds());

    tapEverythingDuringTheRun(driver);
    EXPECT_EQ(kits::ProgressHud::status(), "Processing..");
    EXPECT_EQ(navigation->topViewController(), editor.get());
    // isFirst is still true, so no tool tap got through.
    EXPECT_EQ(editor->isFirst, true); // no tool was tapped
    EXPECT_NE(editor->effectsViewBottomConstraint->constant(), 0);
    EXPECT_NE(editor->stickerViewBottomConstraint->constant(), 0);

    ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    EXPECT_EQ(editor->newVideoUrl->lastPathComponent(), "outputvideo.mp4");
    EXPECT_EQ(navigation->topViewController(), editor.get());
    // Once it is down the screen takes touches again.
    EXPECT_TRUE(driver.tap("editor.back"));
}

TEST_F(BackplaySceneTest, IndicatorOfTheReverseToolBlocksEveryTouchWhilePlaying) {
    reverseWithTouchesDuringTheRun(true);
}

TEST_F(BackplaySceneTest, IndicatorOfTheReverseToolBlocksEveryTouchWhilePaused) {
    reverseWithTouchesDuringTheRun(false);
}

} // namespace
