/*
 * Drives the photo cut-out screen through a headless host on a manual clock, advancing the main
 * run loop until asynchronous work such as the cut-out and the progress indicator settles. The
 * PhotoTool fixture hands a picture to a fresh screen the way home does and pushes it onto a
 * navigation stack. Its tests then check layout, the upright redraw, the cut-out, the background
 * strip and blur, the person's gestures, sharing, saving and the no-person message. The
 * PhotoToolRoute fixture reaches the same screen from home through the library picker, with
 * pictures written into the library folder and removed afterwards. Both fixtures switch the clock
 * to manual in SetUp, and TearDown drains the run loop before switching it back.
 */
#include "tools/PhotoBGRemoverController.h"

#include "app/HomeViewController.h"
#include "app/ShareViewController.h"
#include "common/FillResize.h"
#include "common/ImagePickerShared.h"
#include "common/NameTables.h"
#include "foundation/Clock.h"
#include "foundation/LogCapture.h"
#include "foundation/RunLoop.h"
#include "host/HeadlessHost.h"
#include "imaging/Context.h"
#include "imaging/Filter.h"
#include "imaging/FilterKeys.h"
#include "kits/ImagePickerController.h"
#include "kits/ProgressHud.h"
#include "kits/ShareSheet.h"
#include "services/PhotoLibrary.h"
#include "services/PlatformSettings.h"
#include "testing/HeicFixtures.h"
#include "testing/PumpUntil.h"
#include "testing/TestPictures.h"
#include "testing/ToastText.h"
#include "testing/UiTestDriver.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/Slider.h"
#include "ui/Storyboard.h"
#include "ui/Window.h"
#include "vision/CutOutCompositor.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using lumora::testing::pumpAdvancingUntil;

using namespace lumora;

namespace {

// On a missing resource the failure is recorded and an empty image returned, so the test fails at
// its next check rather than here.
gfx::Image astronaut() {
    auto picture = gfx::Image::named("model");
    EXPECT_TRUE(picture.has_value()) << "the built resources hold the picture \"model\"";
    return picture.value_or(gfx::Image());
}

// Mean opacity over a box of a picture, 0 to 1.
double meanAlpha(const gfx::Image& picture, gfx::Rect box) {
    // Each pixel's alpha is taken as a fraction of 255 and averaged over the box's truncated
    // integer bounds; a box covering no pixel gives 0, and a 2 x 1 box with alphas 255 and 0 gives
    // 0.5.
    double sum = 0;
    int count = 0;
    for (int y = int(box.y()); y < int(box.maxY()); ++y)
        for (int x = int(box.x()); x < int(box.maxX()); ++x, ++count)
            sum += picture.pixel(x, y).a / 255.0;
    return count ? sum / count : 0;
}

// Scales origin and size alike, mapping a box drawn on the 512-pixel astronaut onto a picture of
// another pixel width; factor 780 / 512 moves faceBox's x of 185 to about 281.8.
gfx::Rect scaled(gfx::Rect box, double factor) {
    return {box.x() * factor, box.y() * factor, box.width() * factor, box.height() * factor};
}

// Boxes on the 512 x 512 astronaut photo.
const gfx::Rect faceBox{185, 70, 80, 80};
const gfx::Rect flagBox{0, 20, 50, 180};

// Builds the expected blur apart from the screen: clamping extends the edge pixels outward so the
// borders do not fade toward transparency, and the crop to the source extent gives back the
// background's own size for the byte-for-byte comparisons.
std::optional<gfx::Image> blurredAsTheScreenShouldShowIt(const gfx::Image& background,
                                                         double radius) {
    auto blur = imaging::Filter::make("CIGaussianBlur");
    auto crop = imaging::Filter::make("CICrop");
    imaging::Picture source = imaging::Picture::fromImage(background);
    blur->setInputImage(source.clampedToExtent());
    EXPECT_TRUE(blur->setValue(imaging::kInputRadiusKey, radius).ok());
    crop->setInputImage(*blur->outputImage());
    EXPECT_TRUE(crop->setValue(imaging::kInputRectangleKey, imaging::Vector(source.extent())).ok());
    return imaging::Context().render(*crop->outputImage());
}

// TearDown releases the host first, then the screen and its navigation, before draining the run
// loop.
struct PhotoTool : ::testing::Test {
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<PhotoBGRemoverController> tool;
    std::unique_ptr<host::HeadlessHost> host;

    void SetUp() override {
        // With the manual clock, time moves only when a test advances the run loop, so every delay
        // below is counted exactly.
        foundation::Clock::useManual();
        ui::Screen::main().reset();
        ShareViewController::registerScene();
        PhotoBGRemoverController::registerScene();
        // Library access reads as authorized before any screen is built.
        services::PlatformSettings::shared().setString(
            services::PlatformSettings::photoLibraryAuthorizationKey, "authorized");
    }
    void TearDown() override {
        host.reset();
        tool.reset();
        navigation.reset();
        // Tasks the screens queued find them gone.
        pumpAdvancingUntil([] { return !kits::ProgressHud::isVisible(); });
        // Once the indicator is down it is reset and one more second is run, so timers the test
        // left behind fire before the real clock returns.
        kits::ProgressHud::reset();
        foundation::RunLoop::main().advance(1);
        foundation::Clock::useReal();
        ui::Screen::main().reset();
    }

    // The picture goes in through receiveHomeInputs before the push, so it is there when the view
    // loads. A settle of 0 leaves the run loop untouched, letting a test see the state right after
    // the push. The plain root controller is what the back button returns to.
    void open(gfx::Image picture, double settle = 0.1) {
        tool = std::make_shared<PhotoBGRemoverController>();
        HomeRouteInputs inputs;
        inputs.selectedImage = std::move(picture);
        tool->receiveHomeInputs(inputs);
        navigation =
            std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        host = std::make_unique<host::HeadlessHost>();
        host->show(navigation);
        navigation->pushViewController(tool, false);
        if (settle > 0)
            foundation::RunLoop::main().advance(settle);
    }
    // Needs both isBgDone and a hidden indicator; false when the pump gives up before both hold.
    bool cutOutDone() const {
        return pumpAdvancingUntil(
            [this] { return tool->isBgDone && !kits::ProgressHud::isVisible(); });
    }
    // The strip is complete once it holds one subview per name in frameImageNames.
    bool stripBuilt() const {
        return pumpAdvancingUntil([this] {
            return tool->frameScrollView->subviews().size() == frameImageNames().size();
        });
    }
    // A plain picture holds nobody; its message is closed as a user would.
    void closeNoPersonMessage() const {
        // Fails the test unless an alert is presented; the half second after the non-animated
        // dismissal lets it take effect.
        ASSERT_NE(dynamic_cast<ui::AlertController*>(tool->presentedViewController()), nullptr);
        tool->dismiss(false);
        foundation::RunLoop::main().advance(0.5);
    }
    ui::Button* stripButton(int row) const {
        // at throws for a row past the strip's end, and a subview that is not a button gives null.
        return dynamic_cast<ui::Button*>(
            tool->frameScrollView->subviews().at(std::size_t(row)).get());
    }
    ShareViewController* resultScreen() const {
        return dynamic_cast<ShareViewController*>(navigation->topViewController());
    }
};

} // namespace

TEST_F(PhotoTool, TheCompositionAreaStartsLowerOnTallScreens) {
    struct Case {
        double width, height, top;
    };
    // Heights 844 and 812 put the area at 135 points and 811 and 667 at 110, so the step lies
    // between 811 and 812; the area is 4 / 3 of the width tall, 520 on a 390-point screen.
    for (Case c :
         {Case{390, 844, 135}, Case{375, 812, 135}, Case{390, 811, 110}, Case{375, 667, 110}}) {
        ui::Screen::main().setSize({c.width, c.height});
        EXPECT_EQ(PhotoBGRemoverController::containerTop(c.height), c.top);
        auto screen = std::make_shared<PhotoBGRemoverController>();
        screen->selectedImage = lumora::testing::solidPicture(8, 6, lumora::testing::kRed);
        // Loading the view, with no host, is enough to build the container and its image views.
        screen->loadViewIfNeeded();
        EXPECT_EQ(screen->containerView->frame(), (gfx::Rect{0, c.top, c.width, c.width * 4 / 3}))
            << c.height;
        EXPECT_TRUE(screen->containerView->clipsToBounds());
        // Behind every control, holding the background under the person.
        EXPECT_EQ(screen->view()->subviews().front().get(), screen->containerView.get());
        ASSERT_EQ(screen->containerView->subviews().size(), 2u);
        // The background view sits under the person's view, which fills the container and fits its
        // picture inside.
        EXPECT_EQ(screen->containerView->subviews()[0], screen->bgImgView);
        EXPECT_EQ(screen->containerView->subviews()[1], screen->rearImgView);
        EXPECT_EQ(screen->rearImgView->frame(), screen->containerView->bounds());
        EXPECT_EQ(screen->rearImgView->contentMode(), ui::ContentMode::AspectFit);
    }
}

// From the cases: a picture wider than tall is redrawn to the area's height, 400 x 200 becoming
// 1040 x 520, while square and tall ones take its width, 300 x 600 becoming 390 x 780. The
// sideways-stored 200 x 400 is judged as it shows, 400 x 200, so it lands like the landscape case.
TEST_F(PhotoTool, RedrawsThePictureUprightAtTheCompositionsScale) {
    struct Case {
        const char* what;
        gfx::Image picture;
        gfx::Size expected;
    };
    // The area is 390 x 520 points on the default screen.
    const Case cases[] = {
        {"landscape: the area's height",
         lumora::testing::solidPicture(400, 200, lumora::testing::kRed),
         {1040, 520}},
        {"square: the area's width",
         lumora::testing::solidPicture(300, 300, lumora::testing::kRed),
         {390, 390}},
        {"portrait: the area's width",
         lumora::testing::solidPicture(300, 600, lumora::testing::kRed),
         {390, 780}},
        {"stored sideways, shown landscape",
         lumora::testing::solidPicture(200, 400, lumora::testing::kRed)
             .withScale(1, gfx::ImageOrientation::Right),
         {1040, 520}},
    };
    for (const Case& c : cases) {
        auto screen = std::make_shared<PhotoBGRemoverController>();
        screen->selectedImage = c.picture;
        screen->loadViewIfNeeded();
        EXPECT_EQ(screen->resizedImage.size(), c.expected) << c.what;
        // The redraw is at the screen's scale and marked upright, and currentImg starts with the
        // same pixels.
        EXPECT_EQ(screen->resizedImage.scale(), ui::Screen::main().scale()) << c.what;
        EXPECT_EQ(screen->resizedImage.orientation(), gfx::ImageOrientation::Up) << c.what;
        EXPECT_EQ(screen->currentImg.rgbaPixels(), screen->resizedImage.rgbaPixels()) << c.what;
        ASSERT_TRUE(screen->rearImgView->image()) << c.what;
    }
}

TEST_F(PhotoTool, CutsThePersonOutUnderTheProgressIndicator) {
    open(astronaut(), 0);
    // The cut-out waits for the load to return; the indicator is up meanwhile.
    EXPECT_FALSE(tool->isBgDone);
    EXPECT_TRUE(kits::ProgressHud::isVisible());
    // The indicator is expected with the black mask type and no status text.
    EXPECT_EQ(kits::ProgressHud::defaultMaskType(), kits::ProgressHudMaskType::Black);
    EXPECT_EQ(kits::ProgressHud::status(), std::nullopt);
    ASSERT_TRUE(cutOutDone());
    ASSERT_TRUE(tool->bgRemovedImg);
    ASSERT_TRUE(tool->rearImgView->image());
    EXPECT_EQ(tool->rearImgView->image()->rgbaPixels(), tool->bgRemovedImg->rgbaPixels());
    // The cut-out has the mask's size: the redrawn picture's pixels.
    const gfx::Image& cutOut = *tool->bgRemovedImg;
    EXPECT_EQ(cutOut.pixelWidth(), tool->resizedImage.pixelWidth());
    EXPECT_EQ(cutOut.pixelHeight(), tool->resizedImage.pixelHeight());
    // Boxes on the 512-pixel astronaut are scaled by the cut-out's pixel width over 512; the face
    // must be at least 90% opaque, the flag at most 10%.
    double factor = cutOut.pixelWidth() / 512.0;
    EXPECT_GE(meanAlpha(cutOut, scaled(faceBox, factor)), 0.9);
    EXPECT_LE(meanAlpha(cutOut, scaled(flagBox, factor)), 0.1);
}

TEST_F(PhotoTool, APictureWithoutAPersonStillEndsWithTheIndicatorDown) {
    // Stripes and a disc: whatever the network makes of them, the screen
    // carries on.
    open(lumora::testing::makePicture(320, 200, [](int x, int y) {
        bool disc = std::hypot(x - 220, y - 100) < 50;
        auto shade = std::uint8_t(disc ? 230 : (x / 20) % 2 ? 40 : 160);
        return gfx::Rgba8{shade, std::uint8_t(255 - shade), 90, 255};
    }));
    // The cut-out still exists and has the redrawn picture's width.
    ASSERT_TRUE(cutOutDone());
    ASSERT_TRUE(tool->bgRemovedImg);
    EXPECT_EQ(tool->bgRemovedImg->pixelWidth(), tool->resizedImage.pixelWidth());
}

TEST_F(PhotoTool, NoPictureGivesNoCutOutAndNoCrash) {
    // An empty image still lets the screen finish, with isBgDone set and the indicator down, but
    // there is no cut-out and the view shows nothing.
    open(gfx::Image());
    ASSERT_TRUE(cutOutDone());
    EXPECT_FALSE(tool->bgRemovedImg);
    EXPECT_FALSE(tool->rearImgView->image());
}

TEST_F(PhotoTool, TheStripHoldsEveryBackgroundInRowOrder) {
    open(lumora::testing::solidPicture(30, 40, lumora::testing::kBlue));
    ASSERT_TRUE(stripBuilt());
    EXPECT_EQ(tool->frameScrollView->superview(), tool->frameView);
    EXPECT_EQ(tool->frameScrollView->frame(), tool->frameView->bounds());
    // Buttons are 51 points wide at a 59-point pitch from x = 5, so row 3 sits at 182 and row 24
    // at 1421; the content width is 25 rows times 59, 1475 points.
    EXPECT_EQ(tool->frameScrollView->contentSize(), (gfx::Size{1475, 1}));
    EXPECT_EQ(tool->frameScrollViewCount, 24);
    for (int row = 0; row < 25; ++row) {
        ui::Button* button = stripButton(row);
        ASSERT_NE(button, nullptr) << row;
        EXPECT_EQ(button->tag(), row);
        EXPECT_EQ(button->frame(), (gfx::Rect{5 + 59.0 * row, 1, 51, 68})) << row;
        EXPECT_EQ(button->layerLook().cornerRadius, 5);
        EXPECT_TRUE(button->clipsToBounds());
        EXPECT_TRUE(button->image(ui::ControlStateNormal)) << frameImageNames()[std::size_t(row)];
    }
}

TEST_F(PhotoTool, ABackgroundIsShownSharpAndRowZeroTakesItAway) {
    open(lumora::testing::solidPicture(30, 40, lumora::testing::kBlue));
    ASSERT_TRUE(cutOutDone());
    // The solid blue picture holds no person, so its message is closed before the driver taps the
    // strip.
    closeNoPersonMessage();
    ASSERT_TRUE(stripBuilt());
    lumora::testing::UiTestDriver driver(*host);
    ASSERT_TRUE(driver.tap(stripButton(2)));
    auto bg2 = gfx::Image::named("bg2");
    ASSERT_TRUE(bg2 && tool->bgImg && tool->bgImgView->image());
    EXPECT_EQ(tool->bgImg->rgbaPixels(), bg2->rgbaPixels());
    EXPECT_EQ(tool->bgImgView->image()->rgbaPixels(), bg2->rgbaPixels());
    // The chosen button gets a 1-point black border; choosing another turns the first one's border
    // clear.
    EXPECT_EQ(stripButton(2)->layerLook().borderWidth, 1);
    EXPECT_EQ(stripButton(2)->layerLook().borderColor, gfx::Color::black());

    // Blurred, then another background: that one shows sharp.
    tool->blurSlider->setValue(12);
    tool->blurSliderChanged(tool->blurSlider);
    // Blur changes only the shown image; bgImg keeps the plain background.
    EXPECT_NE(tool->bgImgView->image()->rgbaPixels(), bg2->rgbaPixels());
    ASSERT_TRUE(driver.tap(stripButton(4)));
    auto bg4 = gfx::Image::named("bg4");
    ASSERT_TRUE(bg4);
    EXPECT_EQ(tool->bgImgView->image()->rgbaPixels(), bg4->rgbaPixels());
    EXPECT_EQ(stripButton(2)->layerLook().borderColor, gfx::Color::clear());

    // Row 0 is called directly: it takes the background away, and a later blur with no background
    // leaves the view empty.
    tool->framebuttonTapped(stripButton(0));
    EXPECT_FALSE(tool->bgImg);
    EXPECT_FALSE(tool->bgImgView->image());
    tool->blurSliderChanged(tool->blurSlider);
    EXPECT_FALSE(tool->bgImgView->image());
}

TEST_F(PhotoTool, BlurAlwaysStartsFromTheUnblurredBackground) {
    open(lumora::testing::solidPicture(30, 40, lumora::testing::kBlue));
    ASSERT_TRUE(stripBuilt());
    tool->framebuttonTapped(stripButton(1));
    auto bg1 = gfx::Image::named("bg1");
    ASSERT_TRUE(bg1);
    // The reference is one blur of the plain background at radius 8.
    auto once = blurredAsTheScreenShouldShowIt(*bg1, 8);
    ASSERT_TRUE(once);

    tool->blurSlider->setValue(8);
    tool->blurSliderChanged(tool->blurSlider);
    // Called twice at the same value; matching the single blur shows the second call started again
    // from bgImg instead of blurring the blurred image.
    tool->blurSliderChanged(tool->blurSlider);
    ASSERT_TRUE(tool->bgImgView->image());
    // The blurred image is at scale 1 with the background's pixel size, since the crop kept its
    // extent.
    EXPECT_EQ(tool->bgImgView->image()->scale(), 1);
    EXPECT_EQ(tool->bgImgView->image()->pixelWidth(), bg1->pixelWidth());
    EXPECT_EQ(tool->bgImgView->image()->pixelHeight(), bg1->pixelHeight());
    EXPECT_EQ(tool->bgImgView->image()->rgbaPixels(), once->rgbaPixels());
    EXPECT_EQ(tool->bgImg->rgbaPixels(), bg1->rgbaPixels());

    // Down to a lighter blur: the same as that blur made once.
    tool->blurSlider->setValue(3);
    // Going down to 3 must equal a fresh blur at 3, which blurring the earlier result could not
    // give.
    tool->blurSliderChanged(tool->blurSlider);
    auto lighter = blurredAsTheScreenShouldShowIt(*bg1, 3);
    ASSERT_TRUE(lighter);
    EXPECT_EQ(tool->bgImgView->image()->rgbaPixels(), lighter->rgbaPixels());
}

TEST_F(PhotoTool, ThePersonMovesScalesAndTurnsTogether) {
    open(astronaut());
    ASSERT_TRUE(cutOutDone());
    lumora::testing::UiTestDriver driver(*host);
    ui::ImageView& person = *tool->rearImgView;
    EXPECT_TRUE(person.isUserInteractionEnabled());
    EXPECT_TRUE(person.isMultipleTouchEnabled());
    gfx::Point start = person.center();
    ASSERT_TRUE(driver.pan(&person, {30, -20}));
    EXPECT_NEAR(person.center().x, start.x + 30, 1e-6);
    EXPECT_NEAR(person.center().y, start.y - 20, 1e-6);
    ASSERT_TRUE(driver.pinch(&person, 1.5));
    ASSERT_TRUE(driver.rotate(&person, 0.3));
    // Pinch and rotation compose in one transform: its scale is hypot(a, b) and its angle atan2(b,
    // a), 1.5 and 0.3 here.
    gfx::AffineTransform t = person.transform();
    EXPECT_NEAR(std::hypot(t.a, t.b), 1.5, 1e-6);
    EXPECT_NEAR(std::atan2(t.b, t.a), 0.3, 1e-6);
    auto recognizers = person.gestureRecognizers();
    // Each of the three recognisers lets every one, itself included, run with it.
    ASSERT_EQ(recognizers.size(), 3u);
    for (auto& first : recognizers)
        for (auto& second : recognizers)
            EXPECT_TRUE(first->canRecognizeSimultaneously(*second));
}

// Moving and scaling act while the gesture begins and changes; turning acts
// at every step, the ending one too.
TEST_F(PhotoTool, OnlyTheTurnActsAgainWhenItsGestureEnds) {
    using State = ui::GestureRecognizer::State;
    using Kind = ui::SyntheticGesture;
    open(lumora::testing::solidPicture(30, 40, lumora::testing::kBlue));
    ASSERT_TRUE(cutOutDone());
    ui::ImageView& person = *tool->rearImgView;
    // Picks the recogniser that accepts the synthetic kind; if none does, the failure is recorded
    // and the first is returned so the test can go on.
    auto recognizer = [&](Kind kind) -> ui::GestureRecognizer& {
        for (const auto& each : person.gestureRecognizers())
            if (each->acceptsSynthetic(kind))
                return *each;
        ADD_FAILURE() << "no recogniser for the gesture";
        return *person.gestureRecognizers().front();
    };
    gfx::Point start = person.center();
    recognizer(Kind::Pan).applySynthetic(Kind::Pan, State::Began, 0, {12, 0});
    // The ending step carries 40, yet the centre moves only by the 12 of the beginning step.
    recognizer(Kind::Pan).applySynthetic(Kind::Pan, State::Ended, 0, {40, 0});
    EXPECT_NEAR(person.center().x, start.x + 12, 1e-6);
    recognizer(Kind::Pinch).applySynthetic(Kind::Pinch, State::Began, 2, {});
    // The pinch ends at 3, but the scale stays at the 2 it began with.
    recognizer(Kind::Pinch).applySynthetic(Kind::Pinch, State::Ended, 3, {});
    EXPECT_NEAR(std::hypot(person.transform().a, person.transform().b), 2, 1e-6);
    recognizer(Kind::Rotation).applySynthetic(Kind::Rotation, State::Began, 0.1, {});
    // The turn adds both steps, 0.1 and 0.2, giving 0.3.
    recognizer(Kind::Rotation).applySynthetic(Kind::Rotation, State::Ended, 0.2, {});
    EXPECT_NEAR(std::atan2(person.transform().b, person.transform().a), 0.3, 1e-6);
}

TEST_F(PhotoTool, SharingHandsTheResultScreenAPictureClearWhereNothingIsBehind) {
    open(astronaut());
    ASSERT_TRUE(cutOutDone());
    lumora::testing::UiTestDriver driver(*host);
    // Sharing pushes the result screen: a still picture of the 390 x 520-point area at the
    // screen's scale, shown in the current context.
    ASSERT_TRUE(driver.tap("photo.share"));
    ASSERT_TRUE(pumpAdvancingUntil([this] { return resultScreen() != nullptr; }));
    ShareViewController& result = *resultScreen();
    EXPECT_FALSE(result.isVideo);
    EXPECT_EQ(result.modalPresentationStyle(), ui::ModalPresentationStyle::CurrentContext);
    double scale = ui::Screen::main().scale();
    ASSERT_EQ(result.finalImage.pixelWidth(), int(390 * scale));
    ASSERT_EQ(result.finalImage.pixelHeight(), int(520 * scale));

    // The file the share sheet hands on keeps the alpha: clear above the
    // square picture and on the flag behind the astronaut, opaque on her face.
    foundation::RunLoop::main().advance(0.5);
    ASSERT_TRUE(driver.tap("share.share"));
    ASSERT_TRUE(pumpAdvancingUntil([&] { return result.presentedViewController() != nullptr; }));
    auto* sheet = dynamic_cast<kits::ShareSheet*>(result.presentedViewController());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->file());
    std::ifstream in(sheet->file()->path(), std::ios::binary);
    // Reads back the whole file the share sheet holds, so the checks see what was written rather
    // than finalImage.
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto shared = gfx::Image::decode(bytes);
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->pixelWidth(), result.finalImage.pixelWidth());
    // The 390-point square sits 65 points down in the 520-point area.
    double factor = 390 * scale / 512;
    // At scale 2 the square is 780 pixels wide from 130 down, and factor is 780 / 512, about 1.52.
    gfx::Rect picture{0, 65 * scale, 390 * scale, 390 * scale};
    // Scales an astronaut box onto the square, then shifts it down by the square's top; at scale 2
    // faceBox's y of 70 lands at about 236.6.
    auto inPicture = [&](gfx::Rect box) {
        gfx::Rect s = scaled(box, factor);
        return gfx::Rect{s.x(), s.y() + picture.y(), s.width(), s.height()};
    };
    // The strip above stops 2 pixels short of the square, so the square's edge does not count.
    EXPECT_EQ(meanAlpha(*shared, {0, 0, picture.width(), picture.y() - 2}), 0);
    EXPECT_LE(meanAlpha(*shared, inPicture(flagBox)), 0.1);
    EXPECT_GE(meanAlpha(*shared, inPicture(faceBox)), 0.9);
    result.dismiss(false);
}

// Saved through the result screen, read back from the user's folder.
std::optional<gfx::Image> savedThroughTheResultScreen(host::HeadlessHost& host,
                                                      ShareViewController& result) {
    auto folder = services::PhotoLibrary::shared().picturesFolder().appendingPathComponent(
        services::PhotoLibrary::savedItemsFolderName);
    // The folder is emptied first so the first file listed afterwards is the one just saved;
    // directory_iterator throws if the folder was never made.
    std::filesystem::remove_all(folder.path());
    lumora::testing::UiTestDriver driver(host);
    EXPECT_TRUE(driver.tap("share.save"));
    EXPECT_TRUE(pumpAdvancingUntil([&] {
        auto* alert = dynamic_cast<ui::AlertController*>(result.presentedViewController());
        // Saving counts as done only once the alert with this message is presented.
        return alert && alert->message() == std::string("Photo saved to gallery.");
    }));
    result.dismiss(false);
    // Returns the first file decoded, or nullopt when the folder holds none.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        return gfx::Image::decode(bytes);
    }
    return std::nullopt;
}

TEST_F(PhotoTool, ABackgroundFillsTheWholeSavedPictureSharpOrBlurred) {
    // Each pass opens a fresh screen with background row 7, once sharp and once blurred at 12, and
    // saves through the result screen.
    for (float blur : {0.0f, 12.0f}) {
        open(astronaut());
        ASSERT_TRUE(cutOutDone());
        ASSERT_TRUE(stripBuilt());
        tool->framebuttonTapped(stripButton(7));
        if (blur > 0) {
            tool->blurSlider->setValue(blur);
            tool->blurSliderChanged(tool->blurSlider);
        }
        tool->shareBtn(nullptr);
        ASSERT_TRUE(pumpAdvancingUntil([this] { return resultScreen() != nullptr; }));
        auto saved = savedThroughTheResultScreen(*host, *resultScreen());
        ASSERT_TRUE(saved) << blur;
        // The tall background is cropped to the area's shape: every edge of
        // the picture is opaque and shows it, where a fitted one left clear
        // strips at the sides.
        auto background = gfx::Image::named("bg7");
        ASSERT_TRUE(background);
        // The expected picture is the background aspect-filled to the 390 x 520 area, whose pixel
        // size the saved file must match.
        auto filled = aspectFillImage(*background, {390, 520});
        ASSERT_TRUE(filled);
        int width = saved->pixelWidth(), height = saved->pixelHeight();
        ASSERT_EQ(width, filled->pixelWidth());
        ASSERT_EQ(height, filled->pixelHeight());
        // Corners and edge midpoints must be opaque; only the sharp pass also compares colour,
        // within 3 per channel, since blur shifts colours.
        for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0},
                                                            {width - 1, 0},
                                                            {0, height - 1},
                                                            {width - 1, height - 1},
                                                            {0, height / 2},
                                                            {width - 1, height / 2},
                                                            {width / 2, 0}}) {
            gfx::Rgba8 seen = saved->pixel(x, y);
            EXPECT_EQ(seen.a, 255) << blur << " at " << x << "," << y;
            if (blur == 0) {
                gfx::Rgba8 expected = filled->pixel(x, y);
                EXPECT_NEAR(seen.r, expected.r, 3) << x << "," << y;
                EXPECT_NEAR(seen.g, expected.g, 3) << x << "," << y;
                EXPECT_NEAR(seen.b, expected.b, 3) << x << "," << y;
            }
        }
        // A mean alpha of exactly 1 means no pixel is even partly clear.
        EXPECT_EQ(meanAlpha(*saved, {0, 0, double(width), double(height)}), 1) << blur;
        // Releases this pass's window before the next open replaces the screen.
        host.reset();
    }
}

TEST_F(PhotoTool, APhotoWithNobodyInItSaysSoAndStaysWhole) {
    // A flat colour holds no person, so the screen shows an alert with a single OK action.
    open(lumora::testing::solidPicture(300, 400, gfx::Rgba8{120, 170, 220, 255}));
    ASSERT_TRUE(cutOutDone());
    auto* alert = dynamic_cast<ui::AlertController*>(tool->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), std::string("No person found"));
    ASSERT_TRUE(alert->message());
    EXPECT_NE(alert->message()->find("no person"), std::string::npos);
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0].title, std::string("OK"));
    // The picture stays in view rather than an empty area.
    ASSERT_TRUE(tool->rearImgView->image());
    // Without a person the view keeps the redrawn picture.
    EXPECT_EQ(tool->rearImgView->image()->rgbaPixels(), tool->resizedImage.rgbaPixels());
    tool->dismiss(false);
}

TEST_F(PhotoTool, AppearingHidesTheBarAndTurnsSwipeBackOff) {
    open(lumora::testing::solidPicture(30, 40, lumora::testing::kBlue));
    // Once pushed, the bar is hidden and swipe-back disabled, and the blur slider has thumbs for
    // the normal and highlighted states.
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    ASSERT_NE(navigation->interactivePopGestureRecognizer(), nullptr);
    EXPECT_FALSE(navigation->interactivePopGestureRecognizer()->isEnabled());
    EXPECT_TRUE(tool->blurSlider->thumbImage(ui::ControlStateNormal));
    EXPECT_TRUE(tool->blurSlider->thumbImage(ui::ControlStateHighlighted));
    ASSERT_TRUE(cutOutDone());
    closeNoPersonMessage();
    lumora::testing::UiTestDriver driver(*host);
    ASSERT_TRUE(driver.tap("photo.back"));
    // Back pops the tool, leaving only the plain root controller.
    ASSERT_TRUE(pumpAdvancingUntil([this] { return navigation->viewControllers().size() == 1; }));
}

namespace {

// Home, the "Photo Cut-Out" card, a picture from the library's picker.
struct PhotoToolRoute : ::testing::Test {
    // Scenes are registered per test on this storyboard; files lists every picture written, each
    // removed in TearDown.
    ui::Storyboard scenes;
    std::shared_ptr<HomeViewController> home;
    std::shared_ptr<ui::NavigationController> navigation;
    std::unique_ptr<host::HeadlessHost> host;
    std::vector<std::string> files;

    void SetUp() override {
        foundation::Clock::useManual();
        ui::Screen::main().reset();
        services::PlatformSettings::shared().setString(
            services::PlatformSettings::photoLibraryAuthorizationKey, "authorized");
        scenes.registerScene(HomeViewController::storyboardIdentifier,
                             [] { return std::make_shared<HomeViewController>(); });
        scenes.registerScene(PhotoBGRemoverController::storyboardIdentifier,
                             [] { return std::make_shared<PhotoBGRemoverController>(); });
    }
    void TearDown() override {
        host.reset();
        navigation.reset();
        home.reset();
        kits::ProgressHud::reset();
        foundation::RunLoop::main().advance(1);
        foundation::Clock::useReal();
        for (const auto& file : files)
            std::filesystem::remove(file);
    }

    // Writes the bytes into the library's pictures folder, creating it if needed, and records the
    // path for TearDown and for the log checks.
    void addPicture(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        auto& library = services::PhotoLibrary::shared();
        std::filesystem::create_directories(library.picturesFolder().path());
        files.push_back(library.picturesFolder().appendingPathComponent(name).path());
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Opens the picker from home and taps the named picture in it.
    void pick(const std::string& name) {
        home = std::static_pointer_cast<HomeViewController>(
            scenes.instantiate(HomeViewController::storyboardIdentifier));
        navigation = std::make_shared<ui::NavigationController>(home);
        host = std::make_unique<host::HeadlessHost>();
        host->show(navigation);
        // A second of run loop lets home finish appearing before its card is tapped.
        foundation::RunLoop::main().advance(1);
        lumora::testing::UiTestDriver driver(*host);
        ASSERT_TRUE(driver.tap("home.feature.2"));
        foundation::RunLoop::main().advance(1);
        // The picker on screen must be the shared imagePicker, whose assets are searched by file
        // name.
        ASSERT_EQ(home->presentedViewController(), imagePicker().get());
        auto& assets = imagePicker()->assets();
        auto found = std::ranges::find_if(assets, [&](const services::PhotoAsset& asset) {
            return asset.url.lastPathComponent() == name;
        });
        ASSERT_NE(found, assets.end()) << name << " is not offered";
        auto* grid = dynamic_cast<ui::CollectionView*>(
            host->window().viewWithAccessibilityIdentifier("imagePicker.grid"));
        ASSERT_NE(grid, nullptr);
        // Laid out first so the grid has cells; the cell's index is the asset's position in the
        // list.
        host->window().layoutForDisplay();
        auto* cell = grid->cellForItem(ui::IndexPath::forItem(int(found - assets.begin())));
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(driver.tap(cell));
    }

    // The photo tool once it has made its cut-out; null when it never came.
    PhotoBGRemoverController* toolWithItsCutOut() const {
        // Null when the pump gives up before the tool is on top with its cut-out done and the
        // indicator down.
        PhotoBGRemoverController* tool = nullptr;
        bool cutOut = pumpAdvancingUntil([&] {
            tool = dynamic_cast<PhotoBGRemoverController*>(navigation->topViewController());
            return tool && tool->isBgDone && !kits::ProgressHud::isVisible();
        });
        return cutOut ? tool : nullptr;
    }
};

// The astronaut cut to portrait, as a phone held upright would frame it.
gfx::Image portraitAstronaut() {
    gfx::Image whole = astronaut();
    // Keeps columns 64 to 447 of the 512-square astronaut, the centred 384 x 512 slice.
    return lumora::testing::makePicture(384, 512,
                                        [&](int x, int y) { return whole.pixel(x + 64, y); });
}

// Average absolute difference over every RGBA byte; mismatched sizes or empty pictures give 255,
// the most a byte can differ.
double meanDifference(const gfx::Image& a, const gfx::Image& b) {
    auto pa = a.rgbaPixels(), pb = b.rgbaPixels();
    if (pa.size() != pb.size() || pa.empty())
        return 255;
    double total = 0;
    for (std::size_t i = 0; i < pa.size(); ++i)
        total += std::abs(int(pa[i]) - int(pb[i]));
    return total / double(pa.size());
}

} // namespace

TEST_F(PhotoToolRoute, TheHomeScreensPictureButtonOpensThePhotoTool) {
    // The astronaut as PNG bytes must reach the tool as a 512 x 512 picture and be cut out.
    auto png = astronaut().pngData();
    ASSERT_TRUE(png);
    addPicture("portrait.png", *png);
    pick("portrait.png");
    auto* tool = toolWithItsCutOut();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->selectedImage.pixelWidth(), 512);
    EXPECT_EQ(tool->selectedImage.pixelHeight(), 512);
    EXPECT_TRUE(tool->bgRemovedImg);
}

TEST_F(PhotoToolRoute, AHeicPhotoFromAPhoneOpensUpright) {
    // Stored a quarter turn anticlockwise, as a phone held upright stores
    // it; the container and the EXIF data both say to turn it back.
    gfx::Image portrait = portraitAstronaut();
    // upright() bakes the Left marking into a sideways bitmap; the fixture's two Right values are
    // what must turn it back.
    lumora::testing::HeicFixture fixture{
        portrait.withScale(1, gfx::ImageOrientation::Left).upright(), gfx::ImageOrientation::Right,
        gfx::ImageOrientation::Right};
    auto heic = lumora::testing::heicBytes(fixture);
    ASSERT_FALSE(heic.empty());
    addPicture("IMG_0001.HEIC", heic);
    pick("IMG_0001.HEIC");
    auto* tool = toolWithItsCutOut();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->selectedImage.orientation(), gfx::ImageOrientation::Up);
    EXPECT_EQ(tool->selectedImage.pixelWidth(), 384);
    EXPECT_EQ(tool->selectedImage.pixelHeight(), 512);
    // The tool must hold an upright 384 x 512 picture, within an average of 6 per byte of the
    // portrait.
    EXPECT_LT(meanDifference(tool->selectedImage, portrait), 6);
    // Portrait: the area's width, and the person is cut out of it.
    EXPECT_EQ(tool->resizedImage.size(), (gfx::Size{390, 520}));
    ASSERT_TRUE(tool->bgRemovedImg);
    // More than a fifth of the cut-out stays visible and no alert is up, so a person was found.
    EXPECT_GT(vision::CutOutCompositor::visibleShare(*tool->bgRemovedImg), 0.2);
    EXPECT_EQ(tool->presentedViewController(), nullptr);
}

TEST_F(PhotoToolRoute, ABrokenPictureOpensNothingAndSaysSo) {
    auto heic = lumora::testing::heicBytes(
        {portraitAstronaut(), gfx::ImageOrientation::Right, std::nullopt});
    ASSERT_FALSE(heic.empty());
    // A few bytes named .jpg, and the first half of a HEIC file built like the one above.
    const std::pair<std::string, std::vector<std::uint8_t>> cases[] = {
        {"broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}},
        {"broken.heic",
         std::vector<std::uint8_t>(heic.begin(), heic.begin() + std::ptrdiff_t(heic.size() / 2))},
    };
    // Each case writes its file and picks it, then expects a decode error naming that file in the
    // log, then the toast, with the stack left at home.
    for (const auto& [name, bytes] : cases) {
        addPicture(name, bytes);
        foundation::LogCapture capture;
        pick(name);
        ASSERT_TRUE(pumpAdvancingUntil([&] {
            return capture.text().find("Image: cannot decode " + files.back()) != std::string::npos;
        })) << name;
        ASSERT_TRUE(pumpAdvancingUntil([&] {
            return lumora::testing::toastText(*home->view()).has_value();
        })) << name;
        EXPECT_EQ(lumora::testing::toastText(*home->view()), "This picture could not be opened.")
            << name;
        foundation::RunLoop::main().advance(1);
        // After another second the stack still holds only home, so no tool was pushed.
        EXPECT_EQ(navigation->viewControllers().size(), 1u) << name;
    }
}
