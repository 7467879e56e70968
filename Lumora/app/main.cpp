/*
 * Starts the app in an SDL host window whose root controller shows only the app's name, centred on
 * white at the main screen's size.
 */
#include "foundation/Log.h"
#include "gfx/GraphicsContext.h"
#include "gfx/TextStyle.h"
#include "host/SdlHost.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <memory>

namespace {

// Shown until the home screen is built: the app's name in the middle.
class NameView : public lumora::ui::View {
public:
    // The dirty rectangle is ignored; the whole bounds are drawn each time.
    void draw(lumora::gfx::GraphicsContext& context, const lumora::gfx::Rect& dirty) override {
        (void)dirty;
        lumora::gfx::TextStyle style;
        style.font = lumora::gfx::Font::system(34);
        style.alignment = lumora::gfx::TextAlignment::Center;
        style.centerVertically = true;
        context.drawText("Lumora", bounds(), style);
    }
};

class PlaceholderController : public lumora::ui::ViewController {
public:
    void loadView() override {
        auto view = std::make_shared<NameView>();
        view->setFrame(lumora::ui::Screen::main().bounds());
        view->setBackgroundColor(lumora::gfx::Color::white());
        setView(view);
    }
};

} // namespace

int main() {
    using namespace lumora;
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<PlaceholderController>());
    auto host = host::SdlHost::open(window, "Lumora");
    // If the host can't open, its error is logged and the process exits with 1; otherwise the exit
    // code is 0 once run returns.
    if (!host) {
        foundation::log(host.error().description());
        return 1;
    }
    host.value()->run();
    return 0;
}
