/*
 * Holds one app-wide table of scene factories, reached through main(); instantiate builds a
 * controller by identifier and records this storyboard in it so that screen can build the next,
 * and instantiateInitial forwards the identifier from setInitialScene.
 */
#include "ui/Storyboard.h"

#include "foundation/Log.h"
#include "ui/ViewController.h"

namespace lumora::ui {

Storyboard& Storyboard::main() {
    static Storyboard storyboard;
    return storyboard;
}

void Storyboard::registerScene(const std::string& identifier, Factory factory) {
    factories_[identifier] = std::move(factory);
}

std::shared_ptr<ViewController> Storyboard::instantiate(const std::string& identifier) {
    auto it = factories_.find(identifier);
    // An empty factory is reported like a missing one.
    if (it == factories_.end() || !it->second) {
        foundation::log("No scene named \"" + identifier + "\" in the storyboard.");
        return nullptr;
    }
    auto controller = it->second();
    if (controller)
        controller->storyboard_ = this;
    return controller;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitial() {
    if (initial_.empty())
        return nullptr;
    return instantiate(initial_);
}

} // namespace lumora::ui
