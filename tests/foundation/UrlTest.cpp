/*
 * Unit tests for Url. They cover building file URLs from paths, appending components and
 * extensions, percent-encoding in absoluteString, parsing text into scheme, host and path, and
 * splitting paths into last component, extension and parent. Most cases also check a round trip:
 * parsing what absoluteString writes gives back an equal Url.
 */
#include "foundation/Url.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

using lumora::foundation::Url;

TEST(Url, AppendsComponentsWithOneSeparator) {
    // The folder's trailing slash and the separator added by appending merge into one.
    Url folder = Url::fileUrl("/tmp/lumora/", true);
    EXPECT_EQ(folder.appendingPathComponent("out.m4a").path(), "/tmp/lumora/out.m4a");
    EXPECT_EQ(Url::fileUrl("/tmp").appendingPathComponent("a").path(), "/tmp/a");
    EXPECT_EQ(folder.appendingPathComponent("id").appendingPathExtension("m4a").path(),
              "/tmp/lumora/id.m4a");
}

TEST(Url, FileUrlRoundTripsThroughItsAbsoluteString) {
    Url url = Url::fileUrl("/tmp/a b/c%.mp4");
    // A space is written as %20 and a literal percent sign as %25, so the path comes back
    // unchanged when the text is parsed again.
    EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b/c%25.mp4");
    auto parsed = Url::parse(url.absoluteString());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, url);
    EXPECT_EQ(parsed->lastPathComponent(), "c%.mp4");
    EXPECT_EQ(parsed->pathExtension(), "mp4");
}

TEST(Url, ParseRejectsTextThatIsNoUrl) {
    // Each text fails for its own reason: nothing at all, no scheme, a scheme starting with a
    // digit, a space in the host, or a percent escape not followed by two hex digits.
    for (const char* text : {"", "no scheme", "1abc:x", "http://a b", "file:///x%zz", "x%"})
        EXPECT_FALSE(Url::parse(text)) << text;
    // An empty authority after the scheme still parses, and a bare word after // becomes the host.
    EXPECT_TRUE(Url::parse("fb://"));
    EXPECT_TRUE(Url::parse("instagram://app"));
    EXPECT_EQ(Url::parse("instagram://app")->host(), "app");
}

TEST(Url, ParsesTheirPartsAndWritesThemBack) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        const char* path;
        const char* written;
    };
    // The scheme is lower-cased, mailto and app-settings keep their form without //, a
    // single-slash file URL is written back with three slashes, and the fragment survives while
    // the path is decoded.
    for (const auto& c : std::vector<Case>{
             {"https://example.org/app/id123?mt=8", "https", "example.org", "/app/id123",
              "https://example.org/app/id123?mt=8"},
             {"HTTPS://example.org", "https", "example.org", "", "https://example.org"},
             {"fb://", "fb", "", "", "fb://"},
             {"app-settings:", "app-settings", "", "", "app-settings:"},
             {"mailto:someone@example.org", "mailto", "", "someone@example.org",
              "mailto:someone@example.org"},
             {"file:/tmp/x.mp4", "file", "", "/tmp/x.mp4", "file:///tmp/x.mp4"},
             {"file:///tmp/a%20b.mp4#t=1", "file", "", "/tmp/a b.mp4", "file:///tmp/a%20b.mp4#t=1"},
         }) {
        auto url = Url::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->absoluteString(), c.written) << c.text;
        EXPECT_EQ(Url::parse(url->absoluteString()), url) << c.text;
    }
    // The single-slash form names the same file as one built from the path.
    EXPECT_EQ(Url::parse("file:/tmp/x.mp4"), Url::fileUrl("/tmp/x.mp4"));
}

TEST(Url, PathPartsOfFilesAndFolders) {
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* parent;
        const char* withoutExtension;
    };
    // The parent keeps its trailing slash, a folder's extension is taken from its last component
    // with the slash restored after removal, a leading dot is not an extension, and the root is
    // its own last component and parent.
    for (const auto& c : std::vector<Case>{
             {"/tmp/out.m4a", "out.m4a", "m4a", "/tmp/", "/tmp/out"},
             {"/tmp/archive.tar.gz", "archive.tar.gz", "gz", "/tmp/", "/tmp/archive.tar"},
             {"/tmp/folder.d/", "folder.d", "d", "/tmp/", "/tmp/folder/"},
             {"/tmp/.hidden", ".hidden", "", "/tmp/", "/tmp/.hidden"},
             {"/tmp/noext", "noext", "", "/tmp/", "/tmp/noext"},
             {"/", "/", "", "/", "/"},
         }) {
        Url url = Url::fileUrl(c.path);
        EXPECT_EQ(url.lastPathComponent(), c.last) << c.path;
        EXPECT_EQ(url.pathExtension(), c.extension) << c.path;
        EXPECT_EQ(url.deletingLastPathComponent().path(), c.parent) << c.path;
        EXPECT_EQ(url.deletingPathExtension().path(), c.withoutExtension) << c.path;
    }
}

TEST(Url, AppendingKeepsFoldersFoldersAndIgnoresEmptyExtensions) {
    Url folder = Url::fileUrl("/tmp/work/", true);
    EXPECT_EQ(folder.appendingPathComponent("clips", true).path(), "/tmp/work/clips/");
    // A leading slash on the component does not make it absolute; it is still placed below the
    // folder.
    EXPECT_EQ(folder.appendingPathComponent("/abs").path(), "/tmp/work/abs");
    // Extending a folder puts the extension before its trailing slash.
    EXPECT_EQ(folder.appendingPathExtension("bundle").path(), "/tmp/work.bundle/");
    // An empty extension adds no dot.
    EXPECT_EQ(Url::fileUrl("/tmp/a").appendingPathExtension("").path(), "/tmp/a");
    EXPECT_EQ(Url::fileUrl("/tmp", true).path(), "/tmp/");

    auto web = Url::parse("https://example.org");
    ASSERT_TRUE(web);
    // Appending to a URL whose path is empty supplies the separating slash.
    EXPECT_EQ(web->appendingPathComponent("app").absoluteString(), "https://example.org/app");
}

TEST(Url, RelativeFilePathsStartAtTheCurrentFolder) {
    Url url = Url::fileUrl("clip.mp4");
    // A relative path is resolved against the current working folder when the Url is made.
    EXPECT_EQ(url.path(), std::filesystem::current_path().string() + "/clip.mp4");
    EXPECT_EQ(Url::parse(url.absoluteString()), url);
    // A default Url is empty and writes as the empty string.
    EXPECT_TRUE(Url().isEmpty());
    EXPECT_EQ(Url().absoluteString(), "");
}
