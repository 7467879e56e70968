#pragma once

#include <optional>
#include <string>

namespace lumora::ui {
class View;
}

namespace lumora::kits {

enum class ProgressHudStyle { Light, Dark };
enum class ProgressHudAnimationType { Flat, Native };
// Every mask covers the window and swallows touches while the indicator is
// up; None stands for "no mask chosen" and shows as the gradient.
enum class ProgressHudMaskType { None, Clear, Black, Gradient };

// The one app-wide progress indicator: a rounded card with a spinner and an
// optional status line, over the key window. A show while it is up only
// replaces the status (and takes the current defaults); one dismissal takes
// it down however many shows came before. Called from another thread, the
// work moves to the main queue. A show always blocks touches, so no screen
// behind it can start a second run of what it waits for.
class ProgressHud {
public:
    static void setDefaultStyle(ProgressHudStyle style);
    static void setDefaultAnimationType(ProgressHudAnimationType type);
    static void setDefaultMaskType(ProgressHudMaskType type);
    static ProgressHudStyle defaultStyle();
    static ProgressHudAnimationType defaultAnimationType();
    static ProgressHudMaskType defaultMaskType();
    // The app's usual look: light style, flat animation, gradient mask.
    static void useStandardDefaults();

    static void show();
    static void show(const std::string& status);
    static void dismiss();

    static bool isVisible();
    // The status line shown now; none while down or shown without one.
    static std::optional<std::string> status();
    // The full-window view while up and placed in a window, else null.
    static ui::View* overlayView();

    // Back to the defaults and down, for tests.
    static void reset();

private:
    static void showOnMain(std::optional<std::string> status);
    static void dismissOnMain();
};

} // namespace lumora::kits
