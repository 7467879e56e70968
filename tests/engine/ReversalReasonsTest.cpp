/*
 * Checks that a failed reversal names the failing step and then its cause. Each test breaks one
 * step on purpose: a folder where the reversed soundtrack must go, sound that cannot be decoded, a
 * file where the Documents folder must be, or a cap on the size of written files. It then runs the
 * reversal and checks the error code. It also checks that the description starts with the step's
 * name, then ': ' and a real cause, and where asked that the same text reached the log. The size
 * cap is set inside a gtest death test, so only the child process carries it.
 */
#include "AVUtilities/AVUtilities.h"
#include "EngineRuns.h"
#include "EngineTestFolders.h"
#include "engine/ReversalEngine.h"
#include "foundation/FileManager.h"
#include "foundation/LogCapture.h"
#include "media/Asset.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <sys/resource.h>

using namespace lumora;
namespace fx = lumora::testing;

namespace {

// The frame reversal with a limit on the size of the files this process
// may write, as a full disk would stop it; prints its error. Run in a
// child process: the limit stays there.
void reverseFramesBeyondTheLimit(const foundation::Url& clip, const foundation::Url& output) {
    // With SIGXFSZ ignored, a write past the cap fails with an error the frame reversal can
    // report, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Sets the soft and hard limits both to 16 KiB, which the test expects the scratch file of
    // decoded frames to exceed.
    rlimit limit{16 * 1024, 16 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::promise<AVUtilities::Outcome> done;
    AVUtilities::reverseFrames(media::Asset::make(clip), output,
                               [&done](AVUtilities::Outcome outcome) { done.set_value(outcome); });
    auto outcome = done.get_future().get();
    // The death test matches this stderr text against its expected message.
    std::fprintf(stderr, "%s\n", outcome ? "reversed" : outcome.error().description().c_str());
    // Exits with 0 whatever the outcome, so the exit check always passes and the printed text
    // alone decides the test.
    std::exit(0);
}

} // namespace

// A failed run says which step failed and, after that, why.
class ReversalReasons : public EngineTest {
protected:
    // Writes a ten-frame clip with a tone into the scratch folder; a false result from writeVideo
    // is what a successful write gives here.
    foundation::Url clipWithTone() {
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(10, 1, 10);
        fixture.withTone = true;
        auto url = scratch("clip.mov");
        EXPECT_FALSE(fx::writeVideo(url, fixture));
        return url;
    }

    // The description must start with the step and ': ', followed by a cause longer than ten
    // characters that is not just "failed", e.g. "The soundtrack could not be reversed: ...".
    static void expectCause(const foundation::Error& error, const std::string& step) {
        std::string text = error.description();
        // An rfind at position 0 can only match at the very start, so this is a prefix test.
        ASSERT_EQ(text.rfind(step + ": ", 0), 0u) << text;
        std::string cause = text.substr(step.size() + 2);
        EXPECT_GT(cause.size(), 10u) << text;
        EXPECT_NE(cause, "failed") << text;
    }

    // The run's reason reaches the debug log as one line of its own.
    static void expectLogged(const foundation::LogCapture& capture, const std::string& line) {
        auto lines = capture.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << capture.text();
    }
};

TEST_F(ReversalReasons, ASoundtrackThatCannotBeReversedSaysWhy) {
    auto working = clipWithTone();
    // A folder where the reversed soundtrack must go.
    auto reversedSound = foundation::FileManager::defaultManager().temporaryDirectory().path() +
                         "reverse.m4a/inside";
    // reverse.m4a becomes a directory holding another directory, so the reversed soundtrack cannot
    // be written under that name.
    std::filesystem::create_directories(reversedSound);
    auto reversed = reverseAndWait(working);
    ASSERT_FALSE(reversed);
    EXPECT_EQ(reversed.error().code, int(ReversalFailure::SampleReversal));
    expectCause(reversed.error(), "The soundtrack could not be reversed");
}

TEST_F(ReversalReasons, ASoundtrackThatCannotBeExtractedSaysWhy) {
    auto working = scratch("camera.avi");
    ASSERT_TRUE(fx::writeClipInUnknownFormats(working, false, true));
    foundation::LogCapture capture;
    auto reversed = reverseAndWait(working);
    ASSERT_FALSE(reversed);
    EXPECT_EQ(reversed.error().code, int(ReversalFailure::SoundtrackExport));
    expectCause(reversed.error(), "The soundtrack could not be extracted");
    EXPECT_NE(reversed.error().description().find("cannot be decoded"), std::string::npos)
        << reversed.error().description();
    expectLogged(capture, reversed.error().description());
}

TEST_F(ReversalReasons, AResultThatCannotBeWrittenSaysWhyInTheLog) {
    auto working = clipWithTone();
    // A file where the Documents folder must be.
    auto documents =
        foundation::FileManager::defaultManager().homeDirectory().path() + "/Documents";
    // Removes whatever Documents held first, so that a plain file can take its place and the
    // merged result has nowhere to go.
    std::filesystem::remove_all(documents);
    std::ofstream(documents) << "a file, not a folder";
    foundation::LogCapture capture;
    auto reversed = reverseAndWait(working);
    ASSERT_FALSE(reversed);
    EXPECT_EQ(reversed.error().code, int(ReversalFailure::Recombination));
    expectCause(reversed.error(), "The reversed picture and soundtrack could not be merged");
    expectLogged(capture, reversed.error().description());
}

TEST_F(ReversalReasons, AScratchFileThatTakesNoMoreSaysWhy) {
    // The threadsafe style re-executes the test binary for the death test, so the child does not
    // start from a copy of the parent's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(4, 1, 10);
    auto clip = scratch("clip.mov");
    ASSERT_FALSE(fx::writeVideo(clip, fixture));
    // The pattern requires the step's message, the location of the failed write, and the system's
    // text for a file that grew too large.
    EXPECT_EXIT(reverseFramesBeyondTheLimit(clip, scratch("reversed.mov")),
                ::testing::ExitedWithCode(0),
                "could not keep the decoded frames in a scratch file\\. Writing it in .* failed: "
                "the file is larger than the disk or the system allows");
}
