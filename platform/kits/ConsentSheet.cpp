/*
 * Answers each question on the main queue: it finds the top screen of the key window and presents
 * an alert with one default-style action per button, each reporting its button's index to the
 * answer callback.
 */
#include "kits/ConsentSheet.h"

#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "ui/AlertController.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <memory>

namespace lumora::kits {

namespace {

ui::ViewController* topScreen() {
    ui::Window* window = ui::Window::keyWindow();
    return window ? window->topPresentedViewController() : nullptr;
}

} // namespace

void ConsentSheet::ask(const std::string& title, const std::string& message,
                       const std::vector<std::string>& buttons,
                       std::function<void(size_t)> answer) {
    // Everything is captured by copy and run later on the main queue, so ask returns before any
    // alert shows and the answer always arrives asynchronously.
    foundation::DispatchQueue::main().async([title, message, buttons, answer = std::move(answer)] {
        ui::ViewController* screen = topScreen();
        // With no screen, or no buttons to offer, nothing is shown and the answer is 0, the first
        // button's index.
        if (!screen || buttons.empty()) {
            foundation::log("ConsentSheet: no screen to ask \"" + title + "\" on; declined");
            if (answer)
                answer(0);
            return;
        }
        auto alert = ui::AlertController::make(title, message);
        for (size_t index = 0; index < buttons.size(); ++index)
            alert->addAction({buttons[index], ui::AlertActionStyle::Default,
                              [answer, index](const ui::AlertAction&) {
                                  if (answer)
                                      answer(index);
                              }});
        screen->present(alert, true);
    });
}

} // namespace lumora::kits
