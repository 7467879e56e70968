#pragma once

#include <string>

namespace lumora::ui {
class View;
}

namespace lumora::kits {

enum class ToastPosition { Top, Center, Bottom };

// A short message on a dark rounded card shown over a view; it takes itself
// away after its duration. Nothing is read back and it lets touches through.
class Toast {
public:
    static constexpr const char* accessibilityIdentifier = "toast";

    // Main thread. A duration that is not a positive number shows nothing.
    static void show(ui::View& view, const std::string& message, double duration,
                     ToastPosition position);
};

} // namespace lumora::kits
