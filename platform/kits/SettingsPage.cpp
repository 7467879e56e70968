/*
 * A full-screen settings page that shows the photo library's read-write authorization and lets the
 * user set it to allowed or denied. loadView() builds the page and keeps the status label and both
 * rows as members. Each row's handler goes through choose(), which writes the status into the
 * PhotoLibrary it was given. refresh() then reads the status back from the library and updates the
 * label and the rows' selected state. refresh() dereferences the members that loadView() creates,
 * so it must not run before the view is loaded.
 */
#include "kits/SettingsPage.h"

#include "foundation/DispatchQueue.h"
#include "foundation/Log.h"
#include "gfx/Color.h"
#include "gfx/Font.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace lumora::kits {

namespace {

using services::AuthorizationStatus;

const gfx::Color pageColor = gfx::Color::rgb(242, 242, 247);
const gfx::Color tint = gfx::Color::rgb(0, 122, 255);
const gfx::Color secondaryText = gfx::Color::rgb(110, 110, 115);

ui::ViewController* topScreen() {
    ui::Window* window = ui::Window::keyWindow();
    return window ? window->topPresentedViewController() : nullptr;
}

std::shared_ptr<ui::Label> makeLabel(const gfx::Rect& frame, const std::string& text, double size,
                                     gfx::Color color) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(gfx::Font::system(size));
    label->setTextColor(color);
    return label;
}

std::shared_ptr<ui::Button> makeRow(const gfx::Rect& frame, const std::string& title,
                                    const std::string& identifier) {
    auto row = std::make_shared<ui::Button>(frame);
    row->setBackgroundColor(gfx::Color::white());
    row->setTitle(title, ui::ControlStateNormal);
    row->setTitleColor(gfx::Color::black(), ui::ControlStateNormal);
    row->setTitleColor(tint, ui::ControlStateSelected);
    row->setAccessibilityIdentifier(identifier);
    return row;
}

} // namespace

SettingsPage::SettingsPage(services::PhotoLibrary& library) : library_(library) {
    setTitle("Lumora");
    // Full screen, so the page covers the presenter rather than floating over it.
    setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
}

void SettingsPage::present(services::PhotoLibrary& library) {
    ui::ViewController* screen = topScreen();
    if (!screen) {
        foundation::log("SettingsPage: no window to show the settings page in");
        return;
    }
    // The page works on the library passed here, which is the shared one unless a caller supplies
    // another.
    screen->present(std::make_shared<SettingsPage>(library), true);
}

std::string SettingsPage::statusText(AuthorizationStatus status) {
    switch (status) {
    case AuthorizationStatus::Authorized:
        return "Allowed";
    case AuthorizationStatus::Limited:
        return "Selected photos";
    case AuthorizationStatus::Denied:
        return "Not allowed";
    case AuthorizationStatus::Restricted:
        return "Restricted";
    case AuthorizationStatus::NotDetermined:
        // Falling out of the switch means NotDetermined, and any value not listed above, reads
        // "Not decided yet".
        break;
    }
    return "Not decided yet";
}

void SettingsPage::loadView() {
    const gfx::Rect bounds = ui::Screen::main().bounds();
    const double width = bounds.size.width;
    auto page = std::make_shared<ui::View>(bounds);
    page->setBackgroundColor(pageColor);

    auto heading = makeLabel({{0, 20}, {width, 44}}, "Lumora", 17, gfx::Color::black());
    heading->setTextAlignment(gfx::TextAlignment::Center);
    page->addSubview(heading);

    // Pinned to the right edge: on a 390-wide screen it spans x 304 to 380, leaving a 10-point
    // margin.
    auto done = std::make_shared<ui::Button>(gfx::Rect{{width - 86, 20}, {76, 44}});
    done->setTitle("Done", ui::ControlStateNormal);
    done->setTitleColor(tint, ui::ControlStateNormal);
    done->setAccessibilityIdentifier("settings.done");
    done->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { dismiss(true); });
    page->addSubview(done);

    page->addSubview(
        makeLabel({{20, 90}, {width - 40, 24}}, "ALLOW PHOTOS ACCESS", 13, secondaryText));
    allowButton_ = makeRow({{0, 118}, {width, 50}}, "Allow access", "settings.allow");
    allowButton_->addTarget(ui::ControlEvent::TouchUpInside,
                            [this](ui::Control&) { choose(AuthorizationStatus::Authorized); });
    page->addSubview(allowButton_);
    // Starts at y 169, one point below the allow row's end at 168, so the page colour shows
    // through as a divider.
    denyButton_ = makeRow({{0, 169}, {width, 50}}, "Don't allow", "settings.deny");
    denyButton_->addTarget(ui::ControlEvent::TouchUpInside,
                           [this](ui::Control&) { choose(AuthorizationStatus::Denied); });
    page->addSubview(denyButton_);

    statusLabel_ = makeLabel({{20, 228}, {width - 40, 40}}, "", 13, secondaryText);
    // Two lines leave room for a long status to wrap.
    statusLabel_->setNumberOfLines(2);
    statusLabel_->setAccessibilityIdentifier("settings.status");
    page->addSubview(statusLabel_);

    setView(page);
    // Runs only after the label and both rows exist and the view is set, because refresh() uses
    // them all.
    refresh();
}

void SettingsPage::choose(AuthorizationStatus status) {
    // The library decides what happens to the value; the page never shows the chosen status
    // directly.
    library_.setAuthorizationStatus(status);
    foundation::log("Photo library access set to " + services::authorizationStatusName(status) +
                    " in settings");
    refresh();
}

void SettingsPage::refresh() {
    // Reads back the read-write level, so the page shows what the library now reports, which may
    // differ from what was just chosen.
    AuthorizationStatus status = library_.authorizationStatus(services::AccessLevel::ReadWrite);
    statusLabel_->setText("Photos: " + statusText(status));
    // Limited access also marks the allow row; Restricted and NotDetermined leave both rows
    // unselected.
    allowButton_->setSelected(status == AuthorizationStatus::Authorized ||
                              status == AuthorizationStatus::Limited);
    denyButton_->setSelected(status == AuthorizationStatus::Denied);
}

} // namespace lumora::kits
