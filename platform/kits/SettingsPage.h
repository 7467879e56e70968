#pragma once

#include "services/PhotoLibrary.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>

namespace lumora::ui {
class Button;
class Label;
} // namespace lumora::ui

namespace lumora::kits {

// The platform's settings page for Lumora: the photo-library permission with
// its current state, the choice to allow or refuse access, and Done.
class SettingsPage : public ui::ViewController {
public:
    explicit SettingsPage(services::PhotoLibrary& library = services::PhotoLibrary::shared());

    // Presents a page over the screen on top of the key window; without a
    // key window it logs and shows nothing.
    static void present(services::PhotoLibrary& library = services::PhotoLibrary::shared());

    void loadView() override;

    // The state as the page shows it ("Allowed", "Not allowed", ...).
    static std::string statusText(services::AuthorizationStatus status);

private:
    void choose(services::AuthorizationStatus status);
    void refresh();

    services::PhotoLibrary& library_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::Button> allowButton_;
    std::shared_ptr<ui::Button> denyButton_;
};

} // namespace lumora::kits
