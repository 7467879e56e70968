/*
 * Tests Uuid. Made values must be random version-4 UUIDs written in upper-case standard form.
 * parse must accept that form in either case and reject text of the wrong length, grouping or
 * digits. A hand-written checker stands in for a regular expression.
 */
#include "foundation/Uuid.h"

#include <gtest/gtest.h>
#include <set>
#include <string_view>

using lumora::foundation::Uuid;

namespace {

// Upper-case hex digits in groups of 8-4-4-4-12, version 4, variant 8 to B.
// Checked by hand: GCC 12 with sanitizers warns inside std::regex.
bool hasVersion4Form(std::string_view text) {
    // H is any upper-case hex digit, 4 is the version digit, V is the variant digit (8, 9, A or
    // B), and dashes must match exactly.
    constexpr std::string_view form = "HHHHHHHH-HHHH-4HHH-VHHH-HHHHHHHHHHHH";
    if (text.size() != form.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool hexDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        bool fits = form[i] == 'H'   ? hexDigit
                    : form[i] == 'V' ? std::string_view("89AB").find(c) != std::string_view::npos
                                     : c == form[i];
        if (!fits)
            return false;
    }
    return true;
}

} // namespace

TEST(Uuid, IsARandomVersion4InUpperCaseStandardForm) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string text = Uuid::make().string();
        EXPECT_TRUE(hasVersion4Form(text)) << text;
        seen.insert(text);
    }
    // 1000 makes must give 1000 distinct strings; any repeat would shrink the set.
    EXPECT_EQ(seen.size(), 1000u);
    // Each near miss breaks one rule: lower case, version 1, variant C, one digit short, and no
    // dashes.
    for (const char* other :
         {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "E621E1F8-C36C-195A-93FC-0C247A3E6E5F",
          "E621E1F8-C36C-495A-C3FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
          "E621E1F8C36C495A93FC0C247A3E6E5F0000"})
        EXPECT_FALSE(hasVersion4Form(other)) << other;
}

TEST(Uuid, ParsesItsOwnTextAndRejectsOtherText) {
    Uuid uuid = Uuid::make();
    EXPECT_EQ(Uuid::parse(uuid.string()), uuid);
    auto lower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(lower);
    // Lower-case text is accepted and written back in upper case.
    EXPECT_EQ(lower->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    for (const char* text :
         {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
          "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",
          "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0"})
        EXPECT_FALSE(Uuid::parse(text)) << text;
}
