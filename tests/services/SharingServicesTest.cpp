/*
 * Exercises the desktop services against a RecordingRunner. The runner records each command it is
 * told to start in started and each command whose output it is asked for in asked, and it answers
 * asks only from its answers map. DesktopSharing opens files, shows them in the file manager and
 * copies their location through the Pasteboard. DocumentHandlers maps document types to content
 * types, lists applications from gio and launches one. SoundPlayer is checked for the sink it
 * plays through.
 */
#include "foundation/FileManager.h"
#include "media/AudioSink.h"
#include "media/Player.h"
#include "services/DesktopSharing.h"
#include "services/DocumentHandlers.h"
#include "services/Pasteboard.h"
#include "services/SoundPlayer.h"
#include "testing/RecordingRunner.h"
#include "testing/TestFiles.h"
#include "testing/TestSandbox.h"

#include <gtest/gtest.h>

using lumora::testing::readFile;
using lumora::testing::RecordingRunner;
using lumora::testing::writeFile;

using namespace lumora;
using services::DesktopSharing;
using services::DocumentHandlers;
using services::Pasteboard;
using Argv = RecordingRunner::Argv;

namespace {

// The comma and space in the name appear as they stand in plain path arguments and percent-encoded
// in the file URI.
const auto picture = foundation::Url::fileUrl("/home/me/Videos/a, b.mp4");

// Members are built in declaration order: the runner exists before the pasteboard, and the
// pasteboard before the sharing object that holds its address. Both use the same runner, so one
// record covers them.
struct Sharing : ::testing::Test {
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    Pasteboard pasteboard{runner};
    DesktopSharing sharing{runner, &pasteboard};
};

// The exact command an ask must match to get its canned answer. The one array item is the file URI
// with the comma written as %2C, and string: passes an empty second argument.
const Argv showItems = {"dbus-send",
                        "--session",
                        "--print-reply",
                        "--dest=org.freedesktop.FileManager1",
                        "/org/freedesktop/FileManager1",
                        "org.freedesktop.FileManager1.ShowItems",
                        "array:string:file:///home/me/Videos/a%2C%20b.mp4",
                        "string:"};

} // namespace

TEST_F(Sharing, OpensAFileWithTheDefaultApplicationByItsPath) {
    ASSERT_TRUE(sharing.openWithDefaultApplication(picture));
    // xdg-open gets the filesystem path, comma and space included, as a single argument.
    EXPECT_EQ(runner->started, (std::vector<Argv>{{"xdg-open", "/home/me/Videos/a, b.mp4"}}));
}

TEST_F(Sharing, HandsOnlyAbsoluteFilesToTheDesktop) {
    // Neither URL is a file URL, so all three calls fail without starting or asking anything.
    for (const char* text : {"https://example.com/a.mp4", "mailto:someone@example.com"}) {
        auto url = foundation::Url::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_FALSE(sharing.openWithDefaultApplication(*url));
        EXPECT_FALSE(sharing.showInFileManager(*url));
        EXPECT_FALSE(sharing.copyLocation(*url));
    }
    EXPECT_TRUE(runner->started.empty());
    EXPECT_TRUE(runner->asked.empty());
}

TEST_F(Sharing, ShowsTheFileThroughTheFileManagerServiceWithoutCommasInTheArray) {
    // Answers are looked up by the whole argument vector; registering one makes the file manager
    // query succeed.
    runner->answers[showItems] = std::string("method return\n");
    ASSERT_TRUE(sharing.showInFileManager(picture));
    EXPECT_EQ(runner->asked, std::vector<Argv>{showItems});
    // A successful query needs no fallback, so nothing is started.
    EXPECT_TRUE(runner->started.empty());
}

TEST_F(Sharing, OpensTheFolderWhenNoFileManagerAnswers) {
    // No answer is registered, so the query fails and the fallback opens the containing folder,
    // given with its trailing slash.
    ASSERT_TRUE(sharing.showInFileManager(picture));
    EXPECT_EQ(runner->started, (std::vector<Argv>{{"xdg-open", "/home/me/Videos/"}}));
}

TEST_F(Sharing, CopiesTheLocationToTheClipboardFromAFileNotAnArgument) {
    ASSERT_TRUE(sharing.copyLocation(picture));
    EXPECT_EQ(pasteboard.string(), "/home/me/Videos/a, b.mp4");
    ASSERT_EQ(runner->started.size(), 1u);
    const Argv& argv = runner->started.front();
    // Six arguments: the five fixed ones plus the path of a file that holds the text, so the
    // location never appears as an argument of its own.
    ASSERT_EQ(argv.size(), 6u);
    EXPECT_EQ(Argv(argv.begin(), argv.begin() + 5),
              (Argv{"xclip", "-quiet", "-selection", "clipboard", "-in"}));
    EXPECT_EQ(readFile(argv[5]), "/home/me/Videos/a, b.mp4");
}

TEST_F(Sharing, AClipboardThatCannotBeReachedIsAFailure) {
    // With starts failing, both calls that rely on launching a program must report failure.
    runner->startSucceeds = false;
    EXPECT_FALSE(sharing.copyLocation(picture));
    EXPECT_FALSE(sharing.openWithDefaultApplication(picture));
}

namespace {

struct Handlers : ::testing::Test {
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    DocumentHandlers handlers{runner};
    // Desktop files are written under XDG_DATA_HOME, where the handler test expects them to be
    // found.
    std::string applications = std::string(std::getenv("XDG_DATA_HOME")) + "/applications/";

    void SetUp() override {
        writeFile(applications + "viewer.desktop",
                  "[Desktop Entry]\nType=Application\nName=Picture Viewer\nExec=viewer %f\n");
        // The action group with its own Name comes before the entry group; the expected name Paint
        // shows that only the [Desktop Entry] group counts.
        writeFile(applications + "paint.desktop",
                  "[Desktop Action edit]\nName=Not this one\n[Desktop Entry]\nName=Paint\n");
    }
};

} // namespace

TEST_F(Handlers, MapsDocumentTypesToTheContentTypeTheDesktopKnows) {
    struct Case {
        const char* documentType;
        const char* mimeType;
    };
    // Two vendor type names map to image/jpeg and a well-formed content type passes through. An
    // unknown name, a name starting with a dash and a name containing a space each give an empty
    // string.
    for (Case c : {Case{"com.instagram.photo", "image/jpeg"},
                   Case{"net.whatsapp.image", "image/jpeg"}, Case{"image/png", "image/png"},
                   Case{"com.example.unknown", ""}, Case{"-x/y", ""}, Case{"image/ png", ""}})
        EXPECT_EQ(DocumentHandlers::mimeTypeForDocumentType(c.documentType), c.mimeType)
            << c.documentType;
}

TEST_F(Handlers, ListsTheRegisteredApplicationsOnceEachWithTheirNames) {
    // viewer.desktop is listed twice and gone.desktop has no file from SetUp. The expected result
    // is just viewer then paint, each with the name read from its own file.
    runner->answers[{"gio", "mime", "image/jpeg"}] =
        std::string("Default application for \xe2\x80\x9cimage/jpeg\xe2\x80\x9d: viewer.desktop\n"
                    "Registered applications:\n\tviewer.desktop\n\tpaint.desktop\n"
                    "\tgone.desktop\nRecommended applications:\n\tviewer.desktop\n");
    auto found = handlers.handlers("com.instagram.photo");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].identifier, "viewer.desktop");
    EXPECT_EQ(found[0].name, "Picture Viewer");
    EXPECT_EQ(found[0].desktopFile.path(), applications + "viewer.desktop");
    EXPECT_EQ(found[1].name, "Paint");
}

TEST_F(Handlers, HasNoneWhenTheDesktopHasNoneOrTheTypeIsUnknown) {
    // image/jpeg gets the no-applications reply, and image/png has no answer, so its ask fails.
    // The unknown type maps to no content type and is never asked, which makes two asks.
    runner->answers[{"gio", "mime", "image/jpeg"}] =
        std::string("No registered applications for image/jpeg\n");
    EXPECT_TRUE(handlers.handlers("net.whatsapp.image").empty());
    EXPECT_TRUE(handlers.handlers("image/png").empty()); // gio failed
    EXPECT_TRUE(handlers.handlers("com.example.unknown").empty());
    EXPECT_EQ(runner->asked.size(), 2u);
}

TEST_F(Handlers, StartsTheChosenApplicationWithTheFile) {
    services::DocumentHandler viewer{"viewer.desktop", "Picture Viewer",
                                     foundation::Url::fileUrl(applications + "viewer.desktop")};
    ASSERT_TRUE(handlers.open(picture, viewer));
    // gio launch receives the desktop file path and the plain file path.
    EXPECT_EQ(runner->started, (std::vector<Argv>{{"gio", "launch", applications + "viewer.desktop",
                                                   "/home/me/Videos/a, b.mp4"}}));
    // A non-file URL fails without adding a start.
    EXPECT_FALSE(handlers.open(*foundation::Url::parse("https://example.com/x.jpg"), viewer));
    EXPECT_EQ(runner->started.size(), 1u);
}

TEST(SoundPlayer, PlaysThroughTheInstalledOutputOrDropsTheSound) {
    auto file =
        foundation::Url::fileUrl(lumora::testing::TestSandbox::program().path() + "/none.aiff");
    // Before any factory is installed, makeSink gives a NullAudioSink.
    EXPECT_TRUE(std::dynamic_pointer_cast<media::NullAudioSink>(services::SoundPlayer::makeSink()));

    auto installed = std::make_shared<media::NullAudioSink>();
    // The sink factory is static state, so it is cleared with an empty function at the end for the
    // tests that follow.
    services::SoundPlayer::setSinkFactory([installed] { return installed; });
    // none.aiff is never written, yet the player takes the installed sink and follows play and
    // pause.
    services::SoundPlayer player(file);
    EXPECT_EQ(player.player()->audioSink(), std::shared_ptr<media::AudioSink>(installed));
    player.setVolume(0.25F);
    EXPECT_FLOAT_EQ(player.volume(), 0.25F);
    EXPECT_FALSE(player.isPlaying());
    player.play();
    EXPECT_TRUE(player.isPlaying());
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    services::SoundPlayer::setSinkFactory({});
}
