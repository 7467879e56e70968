/*
 * Plays the app's screens on a real sound server and checks the recording. Each of four screens
 * gets a clip or song carrying its own tone frequency, and blocksHolding finds the 100 ms blocks
 * in which that tone dominates. heardFrom polls the recording from a sample offset while the main
 * loop is pumped. The test installs an SDL audio sink factory for SoundPlayer, TearDown clears it,
 * and the test is skipped when no server starts.
 */
#include "testing/SoundServer.h"

#include "app/AudioShareController.h"
#include "app/ShareViewController.h"
#include "editor/BackplayViewController.h"
#include "editor/MusicViewController.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "host/HeadlessHost.h"
#include "host/SdlAudioSink.h"
#include "media/Player.h"
#include "services/SoundPlayer.h"
#include "testing/AudioFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"
#include "testing/TestSandbox.h"
#include "testing/UiTestDriver.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace lumora;
namespace fx = lumora::testing;

namespace {

// Each screen plays a tone of its own, so the recording tells them apart.
struct Heard {
    // screen names the screen in failure messages; hertz is the tone that identifies it.
    const char* screen;
    double hertz;
};
// Frequencies are kept apart so toneShare can credit each block to a single screen.
constexpr Heard editorTone{"the editor's player", 440};
constexpr Heard previewTone{"a music preview", 620};
constexpr Heard resultTone{"the result screen", 830};
constexpr Heard audioTone{"the audio screen", 1040};

constexpr double blockSeconds = 0.1;
// Blocks of a tone that count as having heard a screen.
constexpr std::size_t heardBlocks = 3;

// Writes a toned video into the sandbox. The error is streamed only when the expectation fails, so
// *error is read only when an error is present.
foundation::Url toneClip(const fx::TestSandbox& folder, const std::string& name, double hertz) {
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(24, 1, 12);
    fixture.withTone = true;
    fixture.toneHertz = hertz;
    auto url = folder.url(name);
    auto error = fx::writeVideo(url, fixture);
    EXPECT_FALSE(error) << *error;
    return url;
}

// Writes an M4A file at 44100 Hz holding a tone of the given length.
foundation::Url toneSong(const fx::TestSandbox& folder, const std::string& name, double hertz,
                         double seconds) {
    auto url = folder.url(name);
    EXPECT_TRUE(fx::writeM4a(url, 44100, fx::makeTone(2, 44100, seconds, hertz)));
    return url;
}

// True only when the player exists, its sink is an SdlAudioSink, and that sink has an open device.
bool soundsOnTheDevice(const std::shared_ptr<media::Player>& player) {
    auto sink =
        player ? std::dynamic_pointer_cast<host::SdlAudioSink>(player->audioSink()) : nullptr;
    return sink && sink->hasDevice();
}

// The 100 ms blocks of the recording in which the tone stands out.
std::vector<std::size_t> blocksHolding(const std::vector<float>& recording, double hertz) {
    // Block length in samples is recordingRate × blockSeconds; a trailing partial block is never
    // examined.
    std::size_t block = std::size_t(fx::SoundServer::recordingRate * blockSeconds);
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at + block <= recording.size(); at += block) {
        double level = 0;
        for (std::size_t i = at; i < at + block; ++i)
            level = std::max(level, double(std::abs(recording[i])));
        // A block counts when its peak exceeds 0.05 and the tone's share of it exceeds 0.5; its
        // index is the sample offset divided by the block length.
        if (level > 0.05 && fx::toneShare(recording.data() + at, block,
                                          fx::SoundServer::recordingRate, hertz) > 0.5)
            found.push_back(at / block);
    }
    return found;
}

// Runs the main queue until the recording, from sample `from` on, holds
// the tone; it is read ten times a second.
bool heardFrom(const fx::SoundServer& server, std::size_t from, double hertz) {
    auto next = std::chrono::steady_clock::now();
    bool heard = false;
    return fx::pumpUntil(
        [&] {
            // next moves forward by 100 ms from the first check, so after a stall several checks
            // can run back to back. Once the tone is found, heard stays true.
            if (!heard && std::chrono::steady_clock::now() >= next) {
                next += std::chrono::milliseconds(100);
                // One block more than the final count asks for: that count
                // cuts the whole recording into blocks, which need not line
                // up with `from`.
                heard = blocksHolding(server.recording(from), hertz).size() >= heardBlocks + 1;
            }
            return heard;
        },
        std::chrono::seconds(60));
}

class SoundServerRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Sound plays in real time, so this fixture uses the real clock and runUntilIdle rather
        // than advance.
        foundation::Clock::useReal();
        ui::Screen::main().reset();
    }
    void TearDown() override {
        // Navigation goes before the host, and the loop is drained before the sink factory is
        // cleared.
        navigation.reset();
        host.reset();
        foundation::RunLoop::main().runUntilIdle();
        services::SoundPlayer::setSinkFactory({});
    }

    void showRoot() {
        root = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(root);
        host = std::make_unique<host::HeadlessHost>();
        host->show(navigation);
        foundation::RunLoop::main().runUntilIdle();
    }
    void push(const std::shared_ptr<ui::ViewController>& screen) {
        navigation->pushViewController(screen, false);
        foundation::RunLoop::main().runUntilIdle();
    }
    void pop() {
        navigation->popViewController(false);
        foundation::RunLoop::main().runUntilIdle();
    }

    fx::TestSandbox folder;
    std::unique_ptr<host::HeadlessHost> host;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
};

} // namespace

// The app's players on a real sound server, one screen after another in one
// run, as the desktop host sets them up: each is found in what the server
// played.
TEST_F(SoundServerRun, EditorPreviewResultAndAudioScreensAreHeardOneAfterAnother) {
    // Without a sound server the test is skipped, not failed.
    auto started = fx::SoundServer::start(folder.path());
    if (!started)
        GTEST_SKIP() << "No sound server: " << started.error().description();
    auto& server = *started.value();
    // The driver is chosen before the factory creates any sink.
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    services::SoundPlayer::setSinkFactory([] { return std::make_shared<host::SdlAudioSink>(); });

    auto editorClip = toneClip(folder, "editor.mov", editorTone.hertz);
    auto resultClip = toneClip(folder, "result.mov", resultTone.hertz);
    auto song = toneSong(folder, "song.m4a", previewTone.hertz, 2);
    auto extracted = toneSong(folder, "outAudio.m4a", audioTone.hertz, 1);
    ASSERT_TRUE(server.startRecording());
    showRoot();

    auto editor = std::make_shared<BackplayViewController>();
    HomeRouteInputs inputs;
    inputs.isFirst = true;
    inputs.selectedUrl = editorClip;
    editor->receiveHomeInputs(inputs);
    // The offset is taken before each screen starts, so its first sound is included.
    auto from = server.recordedSamples();
    push(editor);
    ASSERT_TRUE(heardFrom(server, from, editorTone.hertz)) << editorTone.screen;
    EXPECT_TRUE(soundsOnTheDevice(editor->player));
    // Pausing keeps the editor tone from overlapping the preview that follows.
    editor->player->pause();

    auto music = std::make_shared<MusicViewController>();
    editor->present(music, false);
    foundation::RunLoop::main().runUntilIdle();
    from = server.recordedSamples();
    music->playPreview(song.absoluteString());
    ASSERT_TRUE(heardFrom(server, from, previewTone.hertz)) << previewTone.screen;
    EXPECT_TRUE(soundsOnTheDevice(music->player));
    music->dismiss(false);
    foundation::RunLoop::main().runUntilIdle();
    // Dismissing the music screen must release its player.
    EXPECT_EQ(music->player, nullptr);
    pop();

    auto result = std::make_shared<ShareViewController>();
    result->isVideo = true;
    result->videoURL = resultClip;
    from = server.recordedSamples();
    push(result);
    ASSERT_TRUE(heardFrom(server, from, resultTone.hertz)) << resultTone.screen;
    EXPECT_TRUE(soundsOnTheDevice(result->player));
    pop();
    // Popping the result screen must pause its player.
    EXPECT_EQ(result->player->rate(), 0);

    auto audio = std::make_shared<AudioShareController>();
    HomeRouteInputs audioInputs;
    audioInputs.audioURL = extracted;
    audio->receiveHomeInputs(audioInputs);
    push(audio);
    fx::UiTestDriver driver(*host);
    from = server.recordedSamples();
    ASSERT_TRUE(driver.tap("audioShare.play"));
    ASSERT_TRUE(audio->playBtn->isSelected());
    ASSERT_NE(audio->player, nullptr);
    EXPECT_TRUE(fx::pumpUntil([&] { return soundsOnTheDevice(audio->player->player()); }));
    // Played to its end, the button shows "play" again.
    EXPECT_TRUE(
        fx::pumpUntil([&] { return !audio->playBtn->isSelected(); }, std::chrono::seconds(60)));
    pop();

    // Each tone needs at least heardBlocks blocks, and its first block must not come before the
    // block after the previous tone's first.
    auto recording = server.stopRecording();
    std::size_t previous = 0;
    for (const Heard& heard : {editorTone, previewTone, resultTone, audioTone}) {
        auto blocks = blocksHolding(recording, heard.hertz);
        // A few tenths of a second at least, after the screen before.
        ASSERT_GE(blocks.size(), heardBlocks) << heard.screen << " was not heard";
        EXPECT_GE(blocks.front(), previous) << heard.screen << " was heard too early";
        previous = blocks.front() + 1;
    }
}
