#include "app/HomeViewController.h"
#include "app/ShareViewController.h"
#include "common/ImagePickerShared.h"
#include "editor/BackplayViewController.h"
#include "engine/SoundtrackExtraction.h"
#include "foundation/Clock.h"
#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/RunLoop.h"
#include "host/HeadlessHost.h"
#include "kits/ProgressHud.h"
#include "services/ConsentPrompter.h"
#include "services/PhotoLibrary.h"
#include "services/PlatformSettings.h"
#include "testing/AudioFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"
#include "testing/TestSandbox.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Storyboard.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace lumora;
namespace fx = lumora::testing;

namespace {

using ThreadRecord = std::shared_ptr<std::promise<std::thread::id>>;

// A screen that tells which thread destroyed it.
template <typename Screen> struct Noted : Screen {
    ThreadRecord died = std::make_shared<std::promise<std::thread::id>>();
    ~Noted() override { died->set_value(std::this_thread::get_id()); }
};

// The step that runs off the main queue says it has begun and then waits
// until the main queue has let go of the screen, so that no other owner is
// left while the step runs.
struct Handoff {
    std::promise<void> begun;
    std::promise<void> letGo;

    void meetFromStep() {
        begun.set_value();
        letGo.get_future().wait();
    }
    // On the main thread: waits for the step, drops the screen, lets the
    // step go on (also when it never came, so that nothing waits forever).
    template <typename Drop> bool releaseDuringStep(Drop drop) {
        bool met =
            begun.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (met)
            drop();
        letGo.set_value();
        return met;
    }
};

// Where the screen died, running the main queue until it has.
std::optional<std::thread::id> deathThread(const ThreadRecord& died) {
    auto death = died->get_future();
    fx::pumpUntil(
        [&death] { return death.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (death.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    return death.get();
}

class ScreensDieOnTheMainQueue : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useManual();
        ui::Screen::main().reset();
        ui::Screen::main().setSize({375, 812});
        kits::ProgressHud::reset();
    }
    void TearDown() override {
        foundation::RunLoop::main().runUntilIdle();
        kits::ProgressHud::reset();
        ui::Screen::main().reset();
        foundation::Clock::useReal();
    }

    foundation::Url clip(const std::string& name, bool withTone) const {
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(6, 1, 12);
        fixture.withTone = withTone;
        auto url = sandbox_.url(name);
        EXPECT_FALSE(fx::writeVideo(url, fixture));
        return url;
    }

    const std::thread::id mainThread = std::this_thread::get_id();

private:
    fx::TestSandbox sandbox_{fx::TestSandbox::Home::Inside};
};

} // namespace

// The picture-only copy of a new soundtrack reports on the export's queue.
TEST_F(ScreensDieOnTheMainQueue, AnEditorLetGoWhileItsVideoIsCopied) {
    auto editor = std::make_shared<Noted<BackplayViewController>>();
    HomeRouteInputs inputs;
    inputs.selectedUrl = clip("clip.mov", true);
    editor->receiveHomeInputs(inputs);
    editor->loadViewIfNeeded();
    auto died = editor->died;
    auto copy =
        foundation::FileManager::defaultManager().documentsDirectory().appendingPathComponent(
            "FinalVideo.mp4");

    Handoff handoff;
    std::promise<std::optional<foundation::Url>> handed;
    editor->exportVideoWithoutAudio(*inputs.selectedUrl, [&](std::optional<foundation::Error>,
                                                             std::optional<foundation::Url> url) {
        handoff.meetFromStep();
        handed.set_value(url);
    });
    ASSERT_TRUE(handoff.releaseDuringStep([&] { editor.reset(); }));

    EXPECT_EQ(deathThread(died), mainThread);
    EXPECT_EQ(handed.get_future().get(), copy);
}

namespace {

// A home screen whose soundtrack conversion meets the test halfway.
struct HomeMeetingTheTest : Noted<HomeViewController> {
    std::shared_ptr<Handoff> handoff = std::make_shared<Handoff>();
    AudioConverter soundtrackConverter() const override {
        return [handoff = handoff](const foundation::Url& input, const foundation::Url& output) {
            handoff->meetFromStep();
            return convertAudioFile(input, output);
        };
    }
};

} // namespace

// The extraction converts on the export's queue.
TEST_F(ScreensDieOnTheMainQueue, AHomeScreenLetGoWhileItsSoundtrackIsConverted) {
    ui::Storyboard scenes;
    scenes.registerScene("Home", [] { return std::make_shared<HomeMeetingTheTest>(); });
    auto home = std::static_pointer_cast<HomeMeetingTheTest>(scenes.instantiate("Home"));
    auto navigation = std::make_shared<ui::NavigationController>(home);
    auto host = std::make_unique<host::HeadlessHost>();
    host->show(navigation);
    foundation::RunLoop::main().advance(0.5);
    auto died = home->died;
    auto handoff = home->handoff;

    home->btnTag = 6;
    home->openPickedVideo(clip("clip.mov", true));
    ASSERT_TRUE(handoff->releaseDuringStep([&] {
        host.reset();
        navigation.reset();
        home.reset();
    }));

    EXPECT_EQ(deathThread(died), mainThread);
    EXPECT_TRUE(fx::pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
}

// The answer to the photo-access question comes on the library's queue;
// the screen's own steps get it on the main queue, where the screen lives.
TEST_F(ScreensDieOnTheMainQueue, ThePhotoAccessAnswerReachesTheScreenOnTheMainQueue) {
    struct Answering : services::ConsentPrompter {
        void ask(const std::string&, const std::string&, const std::vector<std::string>&,
                 std::function<void(size_t)> answer) override {
            std::thread([answer] { answer(1); }).detach();
        }
    };
    services::ConsentPrompter::setShared(std::make_shared<Answering>());
    services::PlatformSettings::shared().setString(
        services::PlatformSettings::photoLibraryAuthorizationKey, "notDetermined");
    auto screen = std::make_shared<ui::ViewController>();
    enum Where { NotYet, MainQueue, Elsewhere };
    std::atomic<Where> answered = NotYet;
    PhotoAccessSteps steps;
    steps.presentIfAuthorized = [&answered](services::AuthorizationStatus, std::function<void()>) {
        answered = foundation::DispatchQueue::isMainThread() ? MainQueue : Elsewhere;
    };
    runPhotoAccessFlow(services::AuthorizationStatus::NotDetermined, *screen, steps);
    EXPECT_TRUE(fx::pumpUntil([&answered] { return answered != NotYet; }));
    services::ConsentPrompter::setShared(nullptr);
    EXPECT_EQ(answered, MainQueue);
}

// The result screen starts its player through a global queue.
TEST_F(ScreensDieOnTheMainQueue, AResultScreenLetGoAsItStartsPlaying) {
    auto screen = std::make_shared<Noted<ShareViewController>>();
    screen->isVideo = true;
    screen->videoURL = clip("clip.mov", false);
    screen->loadViewIfNeeded();
    auto died = screen->died;
    screen.reset();
    EXPECT_EQ(deathThread(died), mainThread);
    foundation::RunLoop::main().runUntilIdle();
}
