/*
 * Tests the road from a picked video to the audio screen, and the screen itself. AudioRoad builds
 * a home screen from a storyboard inside a headless host on a manual clock, picks a clip and pumps
 * the run loop until the audio screen is pushed or the progress HUD hides. AudioTransfer drives
 * transferAudio directly through scripted read and write callbacks. AudioScreen pushes an
 * AudioShareController with a given file and taps its play and share buttons. Clip and sound
 * fixtures are written once into the program's sandbox and reused by later tests.
 */
#include "app/AudioShareController.h"

#include "app/HomeViewController.h"
#include "engine/SoundtrackExtraction.h"
#include "foundation/Clock.h"
#include "foundation/FileManager.h"
#include "foundation/LogCapture.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "host/HeadlessHost.h"
#include "kits/ProgressHud.h"
#include "kits/ShareSheet.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/AudioFormat.h"
#include "media/Composition.h"
#include "media/CompositionTrack.h"
#include "media/ExportSession.h"
#include "media/Player.h"
#include "services/MusicLibrary.h"
#include "services/SoundPlayer.h"
#include "testing/AudioFixtures.h"
#include "testing/ExportAndWait.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"
#include "testing/TestSandbox.h"
#include "testing/ToastText.h"
#include "testing/UiTestDriver.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Storyboard.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using lumora::testing::pumpAdvancingUntil;
using lumora::testing::toastText;

using namespace lumora;
namespace fx = lumora::testing;
namespace fs = std::filesystem;

namespace {

foundation::Url sandboxFile(const std::string& name) {
    return foundation::Url::fileUrl(lumora::testing::TestSandbox::program().path() + "/" + name);
}

// A two-second 160x90 clip whose soundtrack is a stereo tone at 48 kHz.
foundation::Url stereo48kClip() {
    // An existing file from an earlier test is reused.
    auto url = sandboxFile("stereo48k.mov");
    if (fs::exists(url.path()))
        return url;
    auto picture = sandboxFile("picture-only.mov");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(20, 1, 10);
    EXPECT_FALSE(fx::writeVideo(picture, fixture));
    auto sound = sandboxFile("stereo48k.m4a");
    EXPECT_TRUE(fx::writeM4a(sound, 48000, fx::makeTone(2, 48000, 2.0, 440)));

    // Picture and sound come from separate files. Each source track is inserted over its whole
    // range at time zero, and the result is exported passthrough into one QuickTime movie.
    auto composition = media::Composition::make();
    auto pictureAsset = media::Asset::make(picture);
    auto soundAsset = media::Asset::make(sound);
    for (const auto& [asset, type] : {std::pair{pictureAsset, media::MediaType::Video},
                                      std::pair{soundAsset, media::MediaType::Audio}}) {
        auto source = asset->tracks(type).front();
        EXPECT_TRUE(composition->addMutableTrack(type)->insertTimeRange(source->timeRange(), source,
                                                                        media::Time::zero()));
    }
    auto session =
        media::ExportSession::make(composition, media::ExportSession::Preset::Passthrough);
    session->setOutputUrl(url);
    session->setOutputFileType(media::FileType::QuickTimeMovie);
    // exportAndWait returns only after the session stops, so its status can be checked at once.
    fx::exportAndWait(*session);
    EXPECT_EQ(session->status(), media::ExportSession::Status::Completed);
    return url;
}

foundation::Url silentClip() {
    auto url = sandboxFile("silent.mov");
    if (!fs::exists(url.path())) {
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(10, 1, 10);
        EXPECT_FALSE(fx::writeVideo(url, fixture));
    }
    return url;
}

// "Lumora_<yyyymmdd>_<hhmmss>.<extension>", as the result screen names
// what it saves.
bool namedLikeSavedItems(const std::string& name, const std::string& extension) {
    std::string stamp = "yyyymmdd_hhmmss";
    std::string prefix = "Lumora_";
    std::string suffix = "." + extension;
    // The length is checked first, so the indexing below stays inside the name.
    if (name.size() != prefix.size() + stamp.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return false;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        char c = name[prefix.size() + i];
        // Underscores in the pattern must match exactly, and every other position must be a digit:
        // "Lumora_12345678_123456.aiff" passes and "Lumora_1234567a_123456.aiff" fails. The cast
        // keeps isdigit away from negative char values.
        if (stamp[i] == '_' ? c != '_' : !std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// A home screen whose conversion reads one block and then fails to read.
struct FailingReadHome : HomeViewController {
    AudioConverter soundtrackConverter() const override {
        return [](const foundation::Url&, const foundation::Url&) {
            // The first read succeeds with frames left as asked; the second sets frames to 0 and
            // returns a decode error, so one block is read before the failure.
            int reads = 0;
            return transferAudio(
                [&reads](uint32_t& frames, media::AudioBufferList&) -> foundation::Result<void> {
                    if (++reads > 1) {
                        frames = 0;
                        return foundation::Error{"media", -8, "The audio could not be decoded."};
                    }
                    return {};
                },
                [](uint32_t, const media::AudioBufferList&) { return foundation::Result<void>(); });
        };
    }
};

struct AudioRoad : ::testing::Test {
    ui::Storyboard scenes;
    std::shared_ptr<HomeViewController> home;
    std::shared_ptr<ui::NavigationController> navigation;
    std::unique_ptr<host::HeadlessHost> host;

    void SetUp() override {
        // With a manual clock, time moves only when a test advances the run loop.
        foundation::Clock::useManual();
        ui::Screen::main().reset();
        kits::ProgressHud::reset();
        scenes.registerScene(AudioShareController::storyboardIdentifier,
                             [] { return std::make_shared<AudioShareController>(); });
    }
    void TearDown() override {
        host.reset();
        kits::ProgressHud::reset();
        // The second of run loop left on the manual clock is run out before the real clock is
        // brought back.
        foundation::RunLoop::main().advance(1);
        foundation::Clock::useReal();
    }

    // The template lets a test register a subclass such as FailingReadHome under "Home". The
    // static cast holds because Home must derive from HomeViewController.
    template <typename Home = HomeViewController> void show() {
        scenes.registerScene("Home", [] { return std::make_shared<Home>(); });
        home = std::static_pointer_cast<HomeViewController>(scenes.instantiate("Home"));
        navigation = std::make_shared<ui::NavigationController>(home);
        host = std::make_unique<host::HeadlessHost>();
        host->show(navigation);
        foundation::RunLoop::main().advance(0.5);
        home->btnTag = 6;
    }
    AudioShareController* audioScreen() const {
        return dynamic_cast<AudioShareController*>(navigation->topViewController());
    }
};

} // namespace

// A two-second stereo 48 kHz clip becomes mono 16-bit 44.1 kHz AIFF: about 2 x 44100 = 88200
// frames, within 2200 (about 50 ms). Each mono 16-bit frame is 2 bytes, so the sound bytes are
// twice the frame count.
TEST_F(AudioRoad, AStereo48kClipEndsAsMonoAiffOnAPushedAudioScreen) {
    auto video = stereo48kClip();
    show();
    home->openPickedVideo(video);
    EXPECT_TRUE(kits::ProgressHud::isVisible());
    ASSERT_TRUE(pumpAdvancingUntil([&] { return audioScreen() != nullptr; }));
    EXPECT_FALSE(kits::ProgressHud::isVisible());

    AudioShareController* screen = audioScreen();
    auto expected = foundation::Url::fileUrl(
        foundation::FileManager::defaultManager().temporaryDirectory().path() + "outAudio.mp3");
    ASSERT_EQ(screen->audioURL, expected);
    EXPECT_EQ(screen->modalPresentationStyle(), ui::ModalPresentationStyle::CurrentContext);
    auto header = fx::readAiff(expected);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->formType, "AIFF");
    EXPECT_EQ(header->channels, 1);
    EXPECT_EQ(header->bitsPerSample, 16);
    EXPECT_EQ(header->sampleRate, 44100.0);
    EXPECT_NEAR(double(header->frames), 2 * 44100.0, 2200);
    EXPECT_EQ(header->soundBytes, header->frames * 2);
    EXPECT_EQ(toastText(*screen->view()), std::string("Successfully Converted."));
}

TEST_F(AudioRoad, AFailedReadInTheConversionOpensNoScreen) {
    auto video = stereo48kClip();
    show<FailingReadHome>();
    foundation::LogCapture output;
    home->openPickedVideo(video);
    // The HUD hiding marks the end of the failed conversion; the extra half second would let a
    // late push show up before the stack is checked.
    ASSERT_TRUE(pumpAdvancingUntil([] { return !kits::ProgressHud::isVisible(); }));
    foundation::RunLoop::main().advance(0.5);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    auto lines = output.lines();
    // One log line carries both the screen's message and the decoder's own error text.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("could not be converted"), std::string::npos);
    EXPECT_NE(lines[0].find("could not be decoded"), std::string::npos);
    EXPECT_EQ(toastText(*home->view()),
              std::string("The sound of this video could not be extracted."));
}

TEST_F(AudioRoad, AClipWithoutSoundSaysSoAndStaysHome) {
    auto video = silentClip();
    show();
    home->openPickedVideo(video);
    ASSERT_TRUE(pumpAdvancingUntil([] { return !kits::ProgressHud::isVisible(); }));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(toastText(*home->view()), std::string("This video has no sound to extract."));
}

// Each read asks for 16384 frames into a 32768-byte buffer, 2 bytes a frame. A clean end writes 3
// x 16384 frames. A failing first read writes none. A failing second read writes one block. A
// failing second write also leaves one block, because the failing write adds nothing.
TEST(AudioTransfer, AFailedReadOrWriteEndsTheTransferWithItsError) {
    using foundation::Error;
    struct Case {
        const char* name;
        int failingRead;  // 0: never
        int failingWrite; // 0: never
        int blocks;       // blocks the reader has
        bool fails;
        uint32_t framesWritten;
    };
    for (Case c :
         {Case{"clean end", 0, 0, 3, false, 3 * 16384}, Case{"first read", 1, 0, 3, true, 0},
          Case{"later read", 2, 0, 3, true, 16384}, Case{"write", 0, 2, 3, true, 16384}}) {
        int reads = 0;
        int writes = 0;
        uint32_t written = 0;
        auto failure = transferAudio(
            [&](uint32_t& frames, media::AudioBufferList& buffers) -> foundation::Result<void> {
                ++reads;
                EXPECT_EQ(frames, 16384u);
                EXPECT_EQ(buffers.buffers.at(0).dataByteSize, 32768u);
                if (reads == c.failingRead) {
                    frames = 0;
                    return Error{"media", -8, "read failed"};
                }
                // Past the last block, a read that sets frames to 0 without an error is the normal
                // end of the transfer.
                if (reads > c.blocks)
                    frames = 0;
                return {};
            },
            [&](uint32_t frames, const media::AudioBufferList&) -> foundation::Result<void> {
                if (++writes == c.failingWrite)
                    return Error{"media", -52, "write failed"};
                written += frames;
                return {};
            });
        EXPECT_EQ(!failure.ok(), c.fails) << c.name;
        EXPECT_EQ(written, c.framesWritten) << c.name;
    }
}

namespace {

struct AudioScreen : ::testing::Test {
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<AudioShareController> screen;
    std::unique_ptr<host::HeadlessHost> host;

    void SetUp() override {
        foundation::Clock::useManual();
        ui::Screen::main().reset();
    }
    void TearDown() override {
        host.reset();
        foundation::RunLoop::main().advance(1);
        foundation::Clock::useReal();
    }
    // Built once: a one-second mono 44.1 kHz tone, written as m4a and converted to AIFF with
    // convertAudioFile.
    static foundation::Url aiff() {
        auto url = sandboxFile("sound.aiff");
        if (!fs::exists(url.path())) {
            auto source = sandboxFile("sound.m4a");
            EXPECT_TRUE(fx::writeM4a(source, 44100, fx::makeTone(1, 44100, 1.0, 440)));
            EXPECT_TRUE(convertAudioFile(source, url));
        }
        return url;
    }
    // A null URL tests the screen without a file. The screen is pushed over a plain root
    // controller, so it can be popped later.
    void show(std::optional<foundation::Url> url) {
        screen = std::make_shared<AudioShareController>();
        HomeRouteInputs inputs;
        inputs.audioURL = std::move(url);
        screen->receiveHomeInputs(inputs);
        navigation =
            std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        host = std::make_unique<host::HeadlessHost>();
        host->show(navigation);
        navigation->pushViewController(screen, false);
        foundation::RunLoop::main().advance(0.5);
    }
    void tapPlay() {
        lumora::testing::UiTestDriver driver(*host);
        // The tap goes through the button's identifier, and 0.1 s lets its effects run.
        ASSERT_TRUE(driver.tap("audioShare.play"));
        foundation::RunLoop::main().advance(0.1);
    }
};

} // namespace

TEST_F(AudioScreen, IsRegisteredAndChecksTheCounterOnLoad) {
    // registerScene puts the screen into the main storyboard under its class name.
    AudioShareController::registerScene();
    EXPECT_NE(std::dynamic_pointer_cast<AudioShareController>(
                  ui::Storyboard::main().instantiate("AudioShareController")),
              nullptr);
    foundation::UserDefaults::standard().setInteger("APP_OPENED_COUNT", 3);
    foundation::LogCapture output;
    show(aiff());
    auto lines = output.waitForLines(1);
    ASSERT_FALSE(lines.empty());
    // Loading logs the stored count and leaves it at 3.
    EXPECT_EQ(lines.back(), "App run count is : 3");
    EXPECT_EQ(foundation::UserDefaults::standard().integerForKey("APP_OPENED_COUNT"), 3);
}

TEST_F(AudioScreen, PlayPausePlayStartsAgainFromTheBeginningWithANewPlayer) {
    show(aiff());
    tapPlay();
    ASSERT_NE(screen->player, nullptr);
    auto first = screen->player;
    EXPECT_TRUE(first->isPlaying());
    EXPECT_FLOAT_EQ(first->volume(), 1.0F);
    EXPECT_TRUE(screen->playBtn->isSelected());
    // 0.4 s of playback takes the first player past 0.2 s, which tells it apart from the new one
    // below.
    foundation::RunLoop::main().advance(0.4);

    tapPlay();
    EXPECT_FALSE(first->isPlaying());
    EXPECT_FALSE(screen->playBtn->isSelected());

    tapPlay();
    // Playing after a pause makes a new player at the start; the paused one keeps its later
    // position.
    ASSERT_NE(screen->player, first);
    EXPECT_TRUE(screen->player->isPlaying());
    EXPECT_LT(screen->player->currentTime().seconds(), 0.2);
    EXPECT_GT(first->currentTime().seconds(), 0.2);

    // Popping the screen stops whichever player it holds.
    navigation->popViewController(false);
    foundation::RunLoop::main().advance(0.5);
    EXPECT_FALSE(screen->player->isPlaying());
}

TEST_F(AudioScreen, TheButtonShowsPlayAgainWhenTheSoundEnds) {
    show(aiff());
    tapPlay();
    auto first = screen->player;
    ASSERT_NE(first, nullptr);
    lumora::testing::UiTestDriver driver(*host);
    // The one-second tone ends within the 3 s the driver may advance.
    ASSERT_TRUE(driver.advanceUntil([&] { return !first->isPlaying(); }, 3));
    driver.pump(0.1);
    EXPECT_FALSE(screen->playBtn->isSelected());

    // The next tap plays the file again from its beginning.
    tapPlay();
    ASSERT_NE(screen->player, first);
    EXPECT_TRUE(screen->player->isPlaying());
    EXPECT_TRUE(screen->playBtn->isSelected());
    EXPECT_LT(screen->player->currentTime().seconds(), 0.2);
}

// The working file keeps its fixed name, which says MP3 over AIFF data;
// what other applications get is a copy named for what it holds, in the
// user's own music folder, as saved videos go to theirs.
TEST_F(AudioScreen, ShareHandsOnAnAiffCopyInTheUsersMusicFolderWhilePlayGoesOn) {
    auto working = sandboxFile("outAudio.mp3");
    // A working file named outAudio.mp3 holding AIFF data, as the conversion leaves it.
    fs::copy_file(aiff().path(), working.path(), fs::copy_options::overwrite_existing);
    auto& files = foundation::FileManager::defaultManager();
    auto original = files.contents(working);
    ASSERT_TRUE(original);
    auto folder = services::MusicLibrary::shared().folder().appendingPathComponent("Lumora");
    // The folder is emptied first, so the count at the end covers only copies made by this test.
    fs::remove_all(folder.path());

    show(working);
    tapPlay();
    lumora::testing::UiTestDriver driver(*host);
    std::optional<foundation::Url> handed;
    // Two shares in turn: each hands on a copy with the same bytes, named like saved items, with
    // the file name as its heading, while playback goes on.
    for (int tap = 0; tap < 2; ++tap) {
        ASSERT_TRUE(driver.tap("audioShare.share"));
        ASSERT_TRUE(
            pumpAdvancingUntil([&] { return screen->presentedViewController() != nullptr; }));
        auto* sheet = dynamic_cast<kits::ShareSheet*>(screen->presentedViewController());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->file());
        EXPECT_EQ(fs::path(sheet->file()->path()).parent_path(), fs::path(folder.path()));
        EXPECT_TRUE(namedLikeSavedItems(sheet->file()->lastPathComponent(), "aiff"))
            << sheet->file()->lastPathComponent();
        EXPECT_EQ(sheet->heading(), sheet->file()->lastPathComponent());
        EXPECT_EQ(files.contents(*sheet->file()).value(), original.value());
        // A second share hands on the same copy.
        if (handed) {
            EXPECT_EQ(sheet->file(), handed);
        }
        handed = sheet->file();
        EXPECT_TRUE(screen->player->isPlaying());
        // The sheet is dismissed so the next share can present a new one.
        screen->dismiss(false);
        foundation::RunLoop::main().advance(0.5);
    }
    EXPECT_EQ(screen->audioURL, working);
    EXPECT_EQ(files.contents(working).value(), original.value());
    // After both shares, the working file is unchanged and the folder holds exactly one copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST_F(AudioScreen, ACopyThatCannotBeMadeIsToldAndNothingIsHandedOn) {
    auto music = services::MusicLibrary::shared().folder();
    auto blocked = music.appendingPathComponent("Lumora");
    fs::create_directories(music.path());
    fs::remove_all(blocked.path());
    // A plain file where the folder should be keeps the copy from being made.
    std::ofstream(blocked.path()) << "not a folder";
    show(aiff());
    lumora::testing::UiTestDriver driver(*host);
    ASSERT_TRUE(driver.tap("audioShare.share"));
    ASSERT_TRUE(pumpAdvancingUntil([&] { return screen->presentedViewController() != nullptr; }));
    auto* alert = dynamic_cast<ui::AlertController*>(screen->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), std::string("Could not share"));
    ASSERT_TRUE(alert->message());
    EXPECT_FALSE(alert->message()->empty());
    EXPECT_TRUE(fs::exists(aiff().path()));
    // The blocking file is removed, so later tests can create the folder.
    fs::remove(blocked.path());
}

TEST_F(AudioScreen, WithoutAFileTheToggleOnlyFlipsAndShareDoesNothing) {
    foundation::LogCapture output;
    // With no file, the screen logs one line about it when loaded.
    show(std::nullopt);
    auto lines = output.waitForLines(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("without an audio file"), std::string::npos);
    // The play toggle flips to selected but builds no player, and share presents nothing.
    tapPlay();
    EXPECT_TRUE(screen->playBtn->isSelected());
    EXPECT_EQ(screen->player, nullptr);
    lumora::testing::UiTestDriver driver(*host);
    ASSERT_TRUE(driver.tap("audioShare.share"));
    foundation::RunLoop::main().advance(0.5);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}
