/*
 * Instantiates the result scene from the presenter's storyboard, falling back to the main one. It
 * checks that the scene accepts result inputs, sets it to show over the current context, and hands
 * it the inputs.
 */
#include "common/ResultScreenFactory.h"

#include "common/ResultScreenTarget.h"
#include "ui/Storyboard.h"
#include "ui/ViewController.h"

namespace lumora {

std::shared_ptr<ui::ViewController> makeResultScreen(ui::ViewController& presenter,
                                                     const ResultScreenInputs& inputs) {
    ui::Storyboard& scenes =
        presenter.storyboard() ? *presenter.storyboard() : ui::Storyboard::main();
    auto result = scenes.instantiate(resultScreenIdentifier);
    auto* target = dynamic_cast<ResultScreenTarget*>(result.get());
    // A scene that does not implement the result target is dropped here and nullptr is returned,
    // with nothing configured.
    if (!target)
        return nullptr;
    result->setModalPresentationStyle(ui::ModalPresentationStyle::CurrentContext);
    // The inputs are delivered before the caller presents the screen, so they are in place when it
    // appears.
    target->receiveResultInputs(inputs);
    return result;
}

} // namespace lumora
