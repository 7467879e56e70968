/*
 * Checks that ConsentSheet::ask presents an alert with the given title, message and buttons. After
 * a button is triggered and the main run loop steps, it answers with that button's index and
 * dismisses the alert. With no buttons it presents nothing and answers 0.
 */
#include "kits/ConsentSheet.h"

#include "KitsTestSupport.h"
#include "ui/AlertController.h"

using namespace lumora;

class ConsentSheetTest : public KitsTest {};

TEST_F(ConsentSheetTest, AsksWithAnAlertAndAnswersWithTheButtonChosen) {
    kits::ConsentSheet sheet;
    std::optional<size_t> chosen;
    sheet.ask("Allow?", "Why we ask.", {"Don't Allow", "Allow"},
              [&](size_t index) { chosen = index; });
    // The alert is presented only after one step of the main run loop. After button 1 is
    // triggered, a further step delivers index 1 and leaves nothing presented.
    foundation::RunLoop::main().advance(1);
    auto* alert = dynamic_cast<ui::AlertController*>(screen->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Allow?");
    EXPECT_EQ(alert->message(), "Why we ask.");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[1].title, "Allow");
    EXPECT_FALSE(chosen);
    alert->triggerAction(1);
    foundation::RunLoop::main().advance(1);
    EXPECT_EQ(chosen, 1u);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

// An empty button list still calls back after one step, with index 0, and no alert stays on
// screen.
TEST_F(ConsentSheetTest, DeclinesWithoutButtons) {
    kits::ConsentSheet sheet;
    std::optional<size_t> chosen;
    sheet.ask("Allow?", "", {}, [&](size_t index) { chosen = index; });
    foundation::RunLoop::main().advance(1);
    EXPECT_EQ(chosen, 0u);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}
