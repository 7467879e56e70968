#pragma once

#include "foundation/RunLoop.h"
#include "kits/Toast.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// Runs the main queue until `condition` holds; the wait only bounds a
// broken run (answers come from the library's and the export's threads).
inline bool waitFor(const std::function<bool()>& condition) {
    for (int turn = 0; turn < 1000; ++turn) {
        lumora::foundation::RunLoop::main().advance(0.02);
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The text of the toast shown on `view`, if one is.
inline std::optional<std::string> toastText(lumora::ui::View& view) {
    lumora::ui::View* toast =
        view.viewWithAccessibilityIdentifier(lumora::kits::Toast::accessibilityIdentifier);
    if (!toast)
        return std::nullopt;
    for (const auto& child : toast->subviews())
        if (auto* label = dynamic_cast<lumora::ui::Label*>(child.get()))
            return label->text();
    return std::nullopt;
}
