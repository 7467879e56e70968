#include "foundation/Url.h"

#include <gtest/gtest.h>

using lumora::foundation::Url;

TEST(Url, AppendsComponentsWithOneSeparator) {
    Url folder = Url::fileUrl("/tmp/lumora/", true);
    EXPECT_EQ(folder.appendingPathComponent("out.m4a").path(), "/tmp/lumora/out.m4a");
    EXPECT_EQ(Url::fileUrl("/tmp").appendingPathComponent("a").path(), "/tmp/a");
    EXPECT_EQ(folder.appendingPathComponent("id").appendingPathExtension("m4a").path(),
              "/tmp/lumora/id.m4a");
}

TEST(Url, FileUrlRoundTripsThroughItsAbsoluteString) {
    Url url = Url::fileUrl("/tmp/a b/c%.mp4");
    EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b/c%25.mp4");
    auto parsed = Url::parse(url.absoluteString());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, url);
    EXPECT_EQ(parsed->lastPathComponent(), "c%.mp4");
    EXPECT_EQ(parsed->pathExtension(), "mp4");
}

TEST(Url, ParseRejectsTextThatIsNoUrl) {
    for (const char* text : {"", "no scheme", "1abc:x", "http://a b", "file:///x%zz", "x%"})
        EXPECT_FALSE(Url::parse(text)) << text;
    EXPECT_TRUE(Url::parse("fb://"));
    EXPECT_TRUE(Url::parse("instagram://app"));
    EXPECT_EQ(Url::parse("instagram://app")->host(), "app");
}
