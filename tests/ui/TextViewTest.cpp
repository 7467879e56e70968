/*
 * Tests a text view placed in a window. Typed text reaches it only while it is the first
 * responder, each user edit goes through a delegate that can refuse it, and setting text from code
 * tells the delegate nothing. The tests also check that a tap focuses the view, that the caret
 * stays inside the inset text area, and that drawing paints the caret in the tint colour. Each
 * test gets a fresh window and view with a 120-point top inset and centred text, and an EditLog
 * wired in as the delegate.
 */
#include "ui/TextView.h"

#include "UiTestSupport.h"
#include "gfx/GraphicsContext.h"

#include <memory>
#include <string>

namespace ui = lumora::ui;
using lumora::gfx::Rect;

namespace {

// Counts the delegate calls so tests can read them directly; setting refuse makes shouldChangeText
// turn down every edit.
class EditLog : public ui::TextViewDelegate {
public:
    int changes = 0;
    int begins = 0;
    int ends = 0;
    bool refuse = false;
    bool shouldChangeText(ui::TextView&, const std::string&) override { return !refuse; }
    void didChange(ui::TextView&) override { ++changes; }
    void didBeginEditing(ui::TextView&) override { ++begins; }
    void didEndEditing(ui::TextView&) override { ++ends; }
};

} // namespace

class TextViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>();
        box = std::make_shared<ui::TextView>(Rect{30, 120, 330, 300});
        // The caret test expects the text area to start 120 below the top and be 170 tall, which
        // is 300 − 120 − 10.
        box->setTextContainerInset({120, 10, 10, 10});
        box->setTextAlignment(lumora::gfx::TextAlignment::Center);
        box->setDelegate(&log);
        window->addSubview(box);
    }

    // Outlives the window, which tells it the editing ended as it goes.
    EditLog log;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TextView> box;
};

TEST_F(TextViewTest, TypingGoesToTheFirstResponder) {
    // Nothing is first responder yet, so the window drops this text and the delegate counts no
    // change.
    window->insertText("ignored");
    EXPECT_EQ(box->text(), "");
    ASSERT_TRUE(box->becomeFirstResponder());
    EXPECT_EQ(log.begins, 1);
    window->insertText("Hi");
    window->insertText(" thé");
    window->deleteBackward(); // removes the whole last character, two bytes
    window->pressKey(ui::Key::Return);
    window->insertText("x");
    // "Hi thé" loses the é, Return adds a newline, then "x" follows.
    EXPECT_EQ(box->text(), "Hi th\nx");
    // Five user edits: two insertions, one deletion, Return and one more insertion; the dropped
    // "ignored" is not counted.
    EXPECT_EQ(log.changes, 5);
    box->resignFirstResponder();
    EXPECT_EQ(log.ends, 1);
    // After resigning, typing is dropped again.
    window->insertText("more");
    EXPECT_EQ(box->text(), "Hi th\nx");
}

TEST_F(TextViewTest, SettingTextInCodeTellsNoDelegate) {
    box->setText("Edit me");
    EXPECT_EQ(box->text(), "Edit me");
    EXPECT_EQ(log.changes, 0);
}

TEST_F(TextViewTest, DelegateMayRefuseAnEdit) {
    box->becomeFirstResponder();
    log.refuse = true;
    window->insertText("no");
    EXPECT_EQ(box->text(), "");
}

TEST_F(TextViewTest, TapMakesItTheFirstResponder) {
    // The box's frame covers x 30...360 and y 120...420 in the window, so (200, 300) lands inside
    // it.
    window->touchDown(1, {200, 300});
    window->touchUp(1, {200, 300});
    EXPECT_TRUE(box->isFirstResponder());
}

TEST_F(TextViewTest, CaretSitsAfterTheTextInsideTheInsets) {
    box->setFont(lumora::gfx::Font::system(30));
    Rect area = box->textRect();
    EXPECT_EQ(area, (Rect{15, 120, 300, 170}));
    Rect empty = box->caretRect();
    EXPECT_DOUBLE_EQ(empty.x(), area.midX()); // centred text starts in the middle
    EXPECT_DOUBLE_EQ(empty.y(), area.y());
    box->setText("Hello");
    Rect after = box->caretRect();
    EXPECT_GT(after.x(), area.midX());
    EXPECT_DOUBLE_EQ(after.y(), area.y());
    box->setText("Hello\n");
    // A trailing newline puts the caret on the next line, even with nothing after it.
    EXPECT_GT(box->caretRect().y(), area.y());
    box->setText("Several words that certainly wrap onto a second line");
    EXPECT_GT(box->caretRect().y(), area.y());
    // Wrapping keeps the caret within the text area, allowing 2 points for the caret's own width.
    EXPECT_LE(box->caretRect().maxX(), area.maxX() + 2);
}

TEST_F(TextViewTest, AutocorrectionSettingIsKept) {
    box->setAutocorrectionType(ui::AutocorrectionType::No);
    EXPECT_EQ(box->autocorrectionType(), ui::AutocorrectionType::No);
}

TEST_F(TextViewTest, DrawsTextAndCaret) {
    box->setTextColor(lumora::gfx::Color::black());
    box->setTintColor(lumora::gfx::Color::rgb(255, 0, 0));
    box->setText("W");
    box->becomeFirstResponder();
    // The image is the size of the view's bounds, so caret coordinates in the view can be used as
    // pixel positions.
    auto context = lumora::gfx::GraphicsContext::imageContext({330, 300}, false, 1);
    ASSERT_TRUE(context.has_value());
    box->draw(*context, box->bounds());
    auto image = context->makeImage();
    Rect caret = box->caretRect();
    // Samples one point right of the caret's left edge at its vertical middle, where only the red
    // tint should be painted.
    auto px = image.pixel(static_cast<int>(caret.x() + 1), static_cast<int>(caret.midY()));
    EXPECT_EQ(px.r, 255);
    EXPECT_EQ(px.g, 0);
}
