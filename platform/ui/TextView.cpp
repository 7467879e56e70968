/*
 * Keeps the text as one UTF-8 string, which typing and backspace change only at its end.
 * insertText and deleteBackward ask the delegate's shouldChangeText first and then go through
 * replaceText, the one path that reports didChange, while setText and the other setters only ask
 * for a redraw. Drawing lays the text out in textRect with word wrapping and no line limit, and
 * while the view is first responder adds a caret whose place caretRect finds by measuring the text
 * again through TextLayout.
 */
#include "ui/TextView.h"

#include "gfx/GraphicsContext.h"
#include "gfx/TextLayout.h"

#include <algorithm>

namespace lumora::ui {

namespace {

// Continuation bytes match 10xxxxxx: 0xA9 & 0xC0 gives 0x80, while ASCII 'a' (0x61) gives 0x40.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offset of the start of the UTF-8 character before `end`.
size_t previousCharacter(const std::string& s, size_t end) {
    // For "café", whose é takes two bytes, end 5 steps back to 3; end 0 returns 0.
    size_t i = end;
    while (i > 0) {
        --i;
        if (!isContinuationByte(s[i]))
            break;
    }
    return i;
}

size_t characterBoundaryAtOrBefore(const std::string& s, size_t i) {
    // An index at 0 or at the string's end comes back unchanged, so a full length stays usable as
    // a prefix length.
    while (i > 0 && i < s.size() && isContinuationByte(s[i]))
        --i;
    return i;
}

} // namespace

TextView::TextView() : TextView(gfx::Rect{}) {}

TextView::TextView(const gfx::Rect& frame) : View(frame) {
    setBackgroundColor(gfx::Color::white());
}

void TextView::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void TextView::setFont(gfx::Font font) {
    font_ = std::move(font);
    setNeedsDisplay();
}

void TextView::setTextColor(gfx::Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextView::setTintColor(gfx::Color color) {
    tintColor_ = color;
    setNeedsDisplay();
}

void TextView::setTextAlignment(gfx::TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextView::setTextContainerInset(EdgeInsets inset) {
    inset_ = inset;
    setNeedsDisplay();
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    // Losing editability also gives up focus, since canBecomeFirstResponder follows editable_.
    if (!editable && isFirstResponder())
        resignFirstResponder();
}

gfx::TextStyle TextView::textStyle() const {
    gfx::TextStyle style;
    style.font = font_;
    style.color = textColor_;
    style.alignment = alignment_;
    style.lineBreak = gfx::LineBreakMode::WordWrap;
    style.numberOfLines = 0;
    return style;
}

gfx::Rect TextView::textRect() const {
    gfx::Rect r = inset_.inset(bounds());
    return r.insetBy(lineFragmentPadding, 0).standardized();
}

gfx::Rect TextView::caretRect() const {
    gfx::Rect area = textRect();
    gfx::TextStyle style = textStyle();
    double lineHeight = gfx::TextLayout::measure("Ag", style.font, 0, 1).height;
    // At least 1 so insets wider than the view still give a layout width.
    double width = std::max(1.0, area.width());
    double lineStartX = area.x();
    double lineWidth = 0;
    int line = 0;
    if (!text_.empty()) {
        int lines = gfx::TextLayout::lineCount(text_, style, width);
        // After a trailing newline the caret opens an empty line that counting the text alone
        // would miss, so one character is appended to count it; lineWidth stays 0.
        if (text_.back() == '\n') {
            // The caret opens the empty line after the newline.
            line = gfx::TextLayout::lineCount(text_ + "x", style, width) - 1;
        } else {
            line = lines - 1;
            // The shortest prefix already on the last line tells where that line
            // begins; the caret sits after the rest of the text on it.
            size_t low = 0;
            size_t high = text_.size();
            while (true) {
                // Binary search for the shortest prefix that already reaches the last line: low
                // stays short of it, high reaches it, and mid is snapped to a character start so
                // no prefix cuts a UTF-8 sequence.
                size_t mid = characterBoundaryAtOrBefore(text_, low + (high - low) / 2);
                // Snapping back onto low would stall the search, so mid moves to the next
                // character start; landing on high means no character lies between, and high is
                // the answer.
                if (mid <= low) {
                    mid = low + 1;
                    while (mid < high && isContinuationByte(text_[mid]))
                        ++mid;
                }
                if (mid >= high)
                    break;
                if (gfx::TextLayout::lineCount(std::string_view(text_).substr(0, mid), style,
                                               width) >= lines)
                    high = mid;
                else
                    low = mid;
            }
            // The last space, tab or newline at or before the last line's first character marks
            // where that wrapped line begins; with one line or no such character it begins at 0.
            size_t start = text_.find_last_of(" \n\t", high > 0 ? high - 1 : 0);
            start = (start == std::string::npos || lines == 1) ? 0 : start + 1;
            if (line == 0)
                start = 0;
            std::string_view last = std::string_view(text_).substr(start);
            lineWidth = std::min(width, gfx::TextLayout::measure(last, style.font, 0, 1).width);
        }
    }
    double x = lineStartX + lineWidth;
    // Centred text puts the caret after a line centred in the area: a 40-wide line in an area from
    // x 10 to 210 gives 110 + 20 = 130.
    if (alignment_ == gfx::TextAlignment::Center)
        x = area.midX() + lineWidth / 2;
    else if (alignment_ == gfx::TextAlignment::Right)
        x = area.maxX();
    return {x, area.y() + line * lineHeight, 2, lineHeight};
}

void TextView::replaceText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
    if (delegate_)
        delegate_->didChange(*this);
}

void TextView::insertText(const std::string& text) {
    if (!editable_ || text.empty())
        return;
    if (delegate_ && !delegate_->shouldChangeText(*this, text))
        return;
    replaceText(text_ + text);
}

void TextView::deleteBackward() {
    if (!editable_ || text_.empty())
        return;
    if (delegate_ && !delegate_->shouldChangeText(*this, ""))
        return;
    replaceText(text_.substr(0, previousCharacter(text_, text_.size())));
}

bool TextView::keyPressed(Key key) {
    if (!isFirstResponder())
        return View::keyPressed(key);
    switch (key) {
    case Key::Return:
        insertText("\n");
        return true;
    case Key::Backspace:
        deleteBackward();
        return true;
    default:
        return View::keyPressed(key);
    }
}

void TextView::touchesBegan(const Touches&, const Event&) {}

void TextView::touchesEnded(const Touches&, const Event&) {
    if (editable_ && !isFirstResponder())
        becomeFirstResponder();
}

void TextView::didBecomeFirstResponder() {
    setNeedsDisplay();
    if (delegate_)
        delegate_->didBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
    setNeedsDisplay();
    if (delegate_)
        delegate_->didEndEditing(*this);
}

void TextView::draw(gfx::GraphicsContext& context, const gfx::Rect&) {
    gfx::Rect area = textRect();
    if (!text_.empty())
        context.drawText(text_, {area.x(), area.y(), area.width(), std::max(area.height(), 1.0)},
                         textStyle());
    // The caret shows only while first responder; the focus hooks above request a redraw so it
    // appears and disappears.
    if (isFirstResponder()) {
        context.setFillColor(tintColor_);
        context.fillRect(caretRect());
    }
}

} // namespace lumora::ui
