#pragma once

#include "ui/ViewController.h"

#include <memory>

namespace lumora::kits {

// The platform's small review sheet: "Enjoying Lumora?", five stars and
// "Not Now". Any choice only closes it; ratings go nowhere from here.
class ReviewSheet : public ui::ViewController {
public:
    static constexpr int starCount = 5;

    // Presents a sheet over the screen on top of the key window; without a
    // key window it logs and shows nothing.
    static void present();

    void loadView() override;

protected:
    bool takesPresenterAway() const override { return false; }
    bool fadesWhenPresented() const override { return true; }
};

} // namespace lumora::kits
