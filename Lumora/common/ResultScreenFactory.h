#pragma once

#include "common/ResultScreenInputs.h"

#include <memory>

namespace lumora::ui {
class ViewController;
}

namespace lumora {

// The scene every road ends on; the app registers its result screen under it.
inline constexpr const char* resultScreenIdentifier = "ShareViewController";

// A result screen from the presenter's storyboard (or the main one), given
// the inputs and shown over the current context; nothing when no scene that
// takes them is registered.
std::shared_ptr<ui::ViewController> makeResultScreen(ui::ViewController& presenter,
                                                     const ResultScreenInputs& inputs);

} // namespace lumora
