#pragma once

#include "gfx/Color.h"
#include "gfx/Font.h"
#include "gfx/TextStyle.h"
#include "ui/EdgeInsets.h"
#include "ui/View.h"

#include <string>

namespace lumora::ui {

class TextView;

// Every answer is optional; the defaults accept every edit.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual void didBeginEditing(TextView&) {}
    // `replacement` is the text about to go in (empty for a deletion).
    virtual bool shouldChangeText(TextView&, const std::string& /*replacement*/) { return true; }
    virtual void didChange(TextView&) {}
    virtual void didEndEditing(TextView&) {}
};

enum class AutocorrectionType { Default, No, Yes };

// Editable text. As first responder it takes the host's text input and
// keys (typing goes in at the end, backspace removes the last character,
// return starts a new line) and shows a caret in the tint colour.
class TextView : public View {
public:
    TextView();
    explicit TextView(const gfx::Rect& frame);

    const std::string& text() const { return text_; }
    // Set in code: no delegate call.
    void setText(std::string text);
    const gfx::Font& font() const { return font_; }
    void setFont(gfx::Font font);
    gfx::Color textColor() const { return textColor_; }
    void setTextColor(gfx::Color color);
    // The caret's colour.
    gfx::Color tintColor() const { return tintColor_; }
    void setTintColor(gfx::Color color);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment alignment);
    // Room between the bounds and the text; the text also keeps a small
    // padding on the left and right inside it.
    EdgeInsets textContainerInset() const { return inset_; }
    void setTextContainerInset(EdgeInsets inset);
    static constexpr double lineFragmentPadding = 5;

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    // Kept for screens that set it; no correction is ever made.
    AutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(AutocorrectionType type) { autocorrection_ = type; }

    TextViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }

    // The area the text is laid out in, and where the caret is drawn.
    gfx::Rect textRect() const;
    gfx::Rect caretRect() const;

    bool canBecomeFirstResponder() const override { return editable_; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    bool keyPressed(Key key) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesBegan(const Touches& touches, const Event& event) override;

    void draw(gfx::GraphicsContext& context, const gfx::Rect& dirty) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    gfx::TextStyle textStyle() const;
    void replaceText(std::string text);

    std::string text_;
    gfx::Font font_ = gfx::Font::system(12);
    gfx::Color textColor_ = gfx::Color::black();
    gfx::Color tintColor_ = gfx::Color::rgb(0, 122, 255);
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Left;
    EdgeInsets inset_{8, 0, 8, 0};
    bool editable_ = true;
    AutocorrectionType autocorrection_ = AutocorrectionType::Default;
    TextViewDelegate* delegate_ = nullptr;
};

} // namespace lumora::ui
