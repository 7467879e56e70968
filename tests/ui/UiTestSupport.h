#pragma once

#include "testing/UiTest.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using lumora::testing::UiTest;

// A screen that writes its life-cycle steps to a shared log.
class RecordingController : public lumora::ui::ViewController {
public:
    RecordingController(std::string name, std::shared_ptr<std::vector<std::string>> log)
        : name_(std::move(name)), log_(std::move(log)) {}

    void viewDidLoad() override { note("didLoad"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }

private:
    void note(const std::string& step) { log_->push_back(name_ + "." + step); }

    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};

using Steps = std::vector<std::string>;

// A shown key window whose root screen logs its life-cycle steps into `log`
// (empty once the window is up).
struct PresentingWindow {
    std::shared_ptr<Steps> log = std::make_shared<Steps>();
    std::shared_ptr<lumora::ui::Window> window = std::make_shared<lumora::ui::Window>();
    std::shared_ptr<RecordingController> home = std::make_shared<RecordingController>("home", log);

    PresentingWindow() {
        window->setRootViewController(home);
        window->makeKeyAndVisible();
        log->clear();
    }
};
