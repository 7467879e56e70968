#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace lumora::ui {

class ViewController;

// Scenes by identifier: each identifier maps to a factory that builds the
// screen (its view is built later, in loadView). The app registers its
// scenes at start-up; screens instantiate the next one by identifier from
// the storyboard that made them.
class Storyboard {
public:
    using Factory = std::function<std::shared_ptr<ViewController>()>;

    static Storyboard& main();

    void registerScene(const std::string& identifier, Factory factory);
    void setInitialScene(const std::string& identifier) { initial_ = identifier; }
    bool hasScene(const std::string& identifier) const { return factories_.contains(identifier); }

    // A new screen, or null for an unknown identifier.
    std::shared_ptr<ViewController> instantiate(const std::string& identifier);
    std::shared_ptr<ViewController> instantiateInitial();

private:
    std::map<std::string, Factory> factories_;
    std::string initial_;
};

} // namespace lumora::ui
