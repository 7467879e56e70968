#pragma once

#include "app/ShareViewController.h"
#include "editor/BackplayViewController.h"
#include "editor/EditorFlags.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "foundation/Url.h"
#include "host/HeadlessHost.h"
#include "kits/ProgressHud.h"
#include "testing/AudioFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"
#include "testing/TestSandbox.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Storyboard.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

// Each test gets its own temporary and Documents folders, a 375-point wide
// screen and a fresh progress indicator; the scenes it registers go with it.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenes_ = lumora::ui::Storyboard::main();
        lumora::foundation::Clock::useManual();
        lumora::ui::Screen::main().reset();
        lumora::ui::Screen::main().setSize({375, 812});
        lumora::kits::ProgressHud::reset();
    }
    void TearDown() override {
        lumora::foundation::RunLoop::main().runUntilIdle();
        lumora::kits::ProgressHud::reset();
        lumora::ui::Screen::main().reset();
        lumora::foundation::Clock::useReal();
        lumora::ui::Storyboard::main() = scenes_;
    }

    lumora::foundation::Url scratch(const std::string& name) const { return folder_.url(name); }

    // A tiny clip whose frames show their index; 12 frames at 12 fps.
    lumora::foundation::Url writeClip(const std::string& name, bool withTone, int width = 160,
                                      int height = 90,
                                      std::optional<lumora::gfx::AffineTransform> transform = {}) {
        lumora::testing::VideoFixture fixture;
        fixture.width = width;
        fixture.height = height;
        fixture.frameTimes = lumora::testing::regularTimes(12, 1, 12);
        fixture.withTone = withTone;
        fixture.transform = transform;
        auto url = scratch(name);
        auto error = lumora::testing::writeVideo(url, fixture);
        EXPECT_FALSE(error) << *error;
        return url;
    }

    static std::shared_ptr<lumora::BackplayViewController>
    openEditor(const lumora::foundation::Url& video, int btnTag) {
        auto editor = std::make_shared<lumora::BackplayViewController>();
        lumora::HomeRouteInputs inputs;
        inputs.isFirst = true;
        inputs.btnTag = btnTag;
        inputs.selectedUrl = video;
        editor->receiveHomeInputs(inputs);
        editor->loadViewIfNeeded();
        return editor;
    }

    // Runs the main queue in real time until the condition holds; an
    // export on a busy machine gets a generous bound.
    static bool pumpUntil(const std::function<bool()>& condition) {
        return lumora::testing::pumpUntil(condition, std::chrono::seconds(120));
    }

private:
    lumora::testing::TestSandbox folder_{lumora::testing::TestSandbox::Home::Inside};
    lumora::ui::Storyboard scenes_;
};

// The editor pushed on a navigation stack in a headless window, for tests
// that drive it by touches.
class EditorOnScreenTest : public EditorTest {
protected:
    // `settle`: run the main queue once after the push, so the video plays.
    void pushEditor(const lumora::foundation::Url& clip, int btnTag = 0, bool settle = true) {
        root = std::make_shared<lumora::ui::ViewController>();
        navigation = std::make_shared<lumora::ui::NavigationController>(root);
        host.show(navigation);
        lumora::foundation::RunLoop::main().advance(1);
        editor = std::make_shared<lumora::BackplayViewController>();
        lumora::HomeRouteInputs inputs;
        inputs.isFirst = true;
        inputs.btnTag = btnTag;
        inputs.selectedUrl = clip;
        editor->receiveHomeInputs(inputs);
        navigation->pushViewController(editor, false);
        if (settle)
            lumora::foundation::RunLoop::main().advance(1);
    }

    lumora::host::HeadlessHost host;
    std::shared_ptr<lumora::ui::ViewController> root;
    std::shared_ptr<lumora::ui::NavigationController> navigation;
    std::shared_ptr<lumora::BackplayViewController> editor;
};

// The editor on screen with the result screen its share pushes, and the
// placement flags clear before and after.
class EditorShareTest : public EditorOnScreenTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        lumora::ShareViewController::registerScene();
        lumora::isStickerAdded = false;
        lumora::isTextAdded = false;
    }
    void TearDown() override {
        lumora::isStickerAdded = false;
        lumora::isTextAdded = false;
        EditorTest::TearDown();
    }
};
