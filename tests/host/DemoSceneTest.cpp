/*
 * Builds a dark root holding an orange card with rounded corners and a white border, and a turned,
 * half-transparent blue badge on the card. It shows the scene in a headless host under a
 * navigation controller with its bar hidden, then checks averaged pixel colours of the render
 * against the layout. It next presents an alert, decodes a PNG screenshot and checks that the old
 * card area darkens while a light panel with dark or blue text fills the middle.
 */
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "gfx/Image.h"
#include "host/HeadlessHost.h"
#include "testing/UiTestDriver.h"
#include "ui/AlertController.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/View.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

using namespace lumora;

namespace {
// Builds the whole hierarchy by hand in loadView and passes the root to setView.
class DemoHome : public ui::ViewController {
public:
    void loadView() override {
        // The root takes its size from the main screen's bounds, which the test resets before
        // building the controller.
        auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
        root->setBackgroundColor(gfx::Color::rgb(30, 30, 46));
        auto card = std::make_shared<ui::View>(gfx::Rect{45, 120, 300, 200});
        card->setBackgroundColor(gfx::Color::rgb(250, 180, 40));
        card->editLook([](ui::LayerLook& look) {
            look.cornerRadius = 12;
            look.borderWidth = 3;
            look.borderColor = gfx::Color::white();
        });
        // The frame is in card coordinates, so its untransformed centre, card point (150, 100), is
        // screen point (195, 220), the middle of the 20 by 20 rect the test samples.
        auto badge = std::make_shared<ui::View>(gfx::Rect{120, 70, 60, 60});
        badge->setBackgroundColor(gfx::Color{0, 0.6, 1, 1});
        // Half alpha over the card blends blue 1 with the card's 40/255, giving (1 + 0.157) / 2 ≈
        // 0.58, the badge value the test expects.
        badge->setAlpha(0.5);
        badge->setTransform(gfx::AffineTransform::makeRotation(M_PI / 4));
        card->addSubview(badge);
        root->addSubview(card);
        setView(root);
    }
};

// Mean straight colour of a point rect of a scale-1 picture.
gfx::Color mean(const gfx::Image& image, gfx::Rect r) {
    // Coordinates are cut to int, and each axis runs from min up to but not including max. A 40 by
    // 40 rect adds 1600 pixels, and dividing by n and then 255 maps the sums to 0..1.
    double sum[4] = {};
    int n = 0;
    for (int y = int(r.minY()); y < int(r.maxY()); ++y)
        for (int x = int(r.minX()); x < int(r.maxX()); ++x, ++n) {
            gfx::Rgba8 p = image.pixel(x, y);
            sum[0] += p.r, sum[1] += p.g, sum[2] += p.b, sum[3] += p.a;
        }
    return {sum[0] / n / 255, sum[1] / n / 255, sum[2] / n / 255, sum[3] / n / 255};
}
} // namespace

TEST(DemoScene, RendersScreensAndAnAlertRoughlyAsLaidOut) {
    foundation::Clock::useManual();
    ui::Screen::main().reset();
    {
        host::HeadlessHost host;
        auto home = std::make_shared<DemoHome>();
        auto nav = std::make_shared<ui::NavigationController>(home);
        nav->setNavigationBarHidden(true);
        host.show(nav);
        lumora::testing::UiTestDriver driver(host);

        // Scale 1 makes pixel coordinates equal points, as mean assumes.
        auto before = host.render(1);
        // This rect lies inside the card (45..345, 120..320) and clear of the badge, so it reads
        // the card's plain colour.
        gfx::Color card = mean(before, {60, 140, 40, 40});
        EXPECT_NEAR(card.red, 250 / 255.0, 0.02);
        EXPECT_NEAR(card.green, 180 / 255.0, 0.02);
        // The turned, half-transparent badge blends into the card.
        gfx::Color badge = mean(before, {190, 210, 20, 20});
        EXPECT_NEAR(badge.blue, (1 + 40 / 255.0) / 2, 0.05);
        // The rect straddles the card's left edge at x 45, inside the 3-point border. The card's
        // own green, 180/255 ≈ 0.71, would fail this check.
        EXPECT_GT(mean(before, {45, 219, 2, 2}).green, 0.9); // white border

        auto alert = ui::AlertController::make("Settings", "Allow access to your photos.");
        alert->addAction({"Cancel", ui::AlertActionStyle::Default, nullptr});
        alert->addAction({"Settings", ui::AlertActionStyle::Default, nullptr});
        home->present(alert, true);
        driver.pump(1);
        auto png = driver.screenshotPng(1);
        ASSERT_FALSE(png.empty());
        // Kept for a look only when asked for.
        if (const char* dir = std::getenv("LUMORA_TEST_OUTPUT"))
            std::ofstream(std::filesystem::path(dir) / "demo-scene.png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()),
                       static_cast<std::streamsize>(png.size()));

        auto after = gfx::Image::decode(png);
        ASSERT_TRUE(after.has_value());
        // The backdrop dims the screen; the card in the middle is light.
        EXPECT_LT(mean(*after, {60, 140, 40, 40}).red, card.red - 0.2);
        gfx::Color center = mean(*after, {160, 400, 70, 20});
        EXPECT_GT(center.red, 0.8);
        // The title and button texts put dark and blue pixels on the card.
        int inked = 0;
        // Counts pixels whose red is under 120 in a 250 by 150 area around the alert. Dark text
        // and blue button text both have low red.
        for (int y = 350; y < 500; ++y)
            for (int x = 70; x < 320; ++x)
                if (after->pixel(x, y).r < 120)
                    ++inked;
        EXPECT_GT(inked, 100);
    }
    // Runs what is still scheduled on the main run loop after the host's scope has closed, while
    // the manual clock is still in use.
    foundation::RunLoop::main().advance(5);
    foundation::Clock::useReal();
}
