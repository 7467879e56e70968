/*
 * Tests how the reversal pipeline behaves at its edges: two runs at once that share fixed working
 * file names, sound with no picture, a picture too large to decode, clips that lose most of their
 * pictures, and sound longer than its picture. Helpers build clips either by running ffmpeg
 * through std::system or with the media fixtures. They then drive either the whole ReversalEngine,
 * pumping the main run loop until its callback fires, or one step on its own, waiting on a promise
 * where the step reports through a callback. Each result is judged by its error code, exact lines
 * caught by LogCapture, the files left on disk, and the length or pitch of the decoded sound.
 */
#include "AVUtilities/AVUtilities.h"
#include "EngineTestFolders.h"
#include "engine/CompositionExport.h"
#include "engine/ReversalEngine.h"
#include "engine/SampleReversal.h"
#include "engine/SoundtrackExport.h"
#include "foundation/FileManager.h"
#include "foundation/LogCapture.h"
#include "foundation/RunLoop.h"
#include "media/Asset.h"
#include "media/ExportSession.h"
#include "testing/MediaFixtures.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <vector>

using namespace lumora;
namespace fx = lumora::testing;

namespace {

// Starts a full reversal and pumps the main run loop in 50 ms slices until the first callback
// arrives or 120 seconds pass. The results go into a vector so callers can assert that exactly one
// arrived; an empty vector means the deadline passed.
std::vector<foundation::Result<foundation::Url>> reverseAndWait(const foundation::Url& working) {
    std::vector<foundation::Result<foundation::Url>> results;
    ReversalEngine::reverse(working, [&results](foundation::Result<foundation::Url> result) {
        results.push_back(std::move(result));
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (results.empty() && std::chrono::steady_clock::now() < deadline)
        foundation::RunLoop::main().runOnce(0.05);
    return results;
}

// True only when some captured line equals `line` as a whole, not when a line merely contains it.
bool logged(const foundation::LogCapture& capture, const std::string& line) {
    auto lines = capture.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string temporaryPath(const std::string& name) {
    return foundation::FileManager::defaultManager()
        .temporaryDirectory()
        .appendingPathComponent(name)
        .path();
}

// A 24-frame MJPEG clip whose first `damaged` pictures (in file order) lose
// their headers, so the decoder refuses them while the file
// still lists them.
bool makeDamagedClip(const std::string& path, int damaged) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
                          "-i testsrc=s=160x90:d=1:r=24 -c:v mjpeg -pix_fmt yuvj420p \"" +
                          path + "\"";
    // A nonzero exit from ffmpeg fails the fixture, so the test stops before its subject is run.
    if (std::system(command.c_str()) != 0)
        return false;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string startOfImage("\xFF\xD8\xFF", 3);
    // `at` moves forward through the file, so each pass damages the next picture. With damaged 3,
    // the first three pictures lose everything up to their image data and 21 of the 24 stay
    // readable.
    size_t at = 0;
    for (int picture = 0; picture < damaged; ++picture) {
        at = bytes.find(startOfImage, at);
        if (at == std::string::npos)
            return false;
        // Its headers up to the image data: nothing is left to decode.
        size_t data = bytes.find(std::string("\xFF\xDA", 2), at);
        if (data == std::string::npos)
            return false;
        // Zeroes from the start marker through both bytes of the data marker found after it. The
        // picture stays listed in the file but carries nothing the decoder accepts.
        std::fill(bytes.begin() + long(at), bytes.begin() + long(data) + 2, '\0');
        at = data;
    }
    // Writes the whole buffer back over the clip, damaged bytes included.
    std::ofstream(path, std::ios::binary) << bytes;
    return true;
}

// Whether the frame reversal handed back a movie.
bool reversedToMovie(const foundation::Url& source, const foundation::Url& output) {
    // Blocks the calling thread until the frame reversal's callback reports whether its outcome
    // was ok.
    std::promise<bool> reported;
    AVUtilities::reverseFrames(
        media::Asset::make(source), output,
        [&reported](AVUtilities::Outcome reversed) { reported.set_value(reversed.ok()); });
    return reported.get_future().get();
}

// One second of picture over three seconds of AAC sound.
bool makeLongSoundClip(const std::string& path) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y "
                          "-f lavfi -i testsrc=s=160x90:d=1:r=24 -f lavfi -i sine=f=440:d=3 "
                          "-c:v mpeg4 -c:a aac \"" +
                          path + "\"";
    return std::system(command.c_str()) == 0;
}

// Seconds of sound in the soundtrack the export wrote, or -1.
double exportedSeconds(const foundation::Url& video, bool boundToPicture) {
    std::promise<std::optional<foundation::Url>> done;
    auto session = exportSoundtrack(
        video,
        [&done](std::shared_ptr<media::ExportSession> finished) {
            auto exported = CompositionExport::outcome(*finished);
            done.set_value(exported ? std::optional(exported.value()) : std::nullopt);
        },
        boundToPicture);
    // When exportSoundtrack returns no session, no completion will follow and waiting on the
    // promise would never return, so -1 comes back at once.
    if (!session)
        return -1;
    auto url = done.get_future().get();
    auto sound = url ? fx::decodeAudio(*url) : std::nullopt;
    // The length is decoded frames over sample rate, e.g. 132300 frames at 44100 Hz give 3.0
    // seconds.
    return sound ? double(sound->frameCount()) / sound->sampleRate : -1;
}

// One second of picture at 12 fps over a second of a tone of `hertz`.
bool makeToneClip(const std::string& path, int hertz) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y "
                          "-f lavfi -i testsrc=s=160x90:d=1:r=12 -f lavfi -i sine=f=" +
                          std::to_string(hertz) + ":d=1 -c:v mpeg4 -c:a aac \"" + path + "\"";
    return std::system(command.c_str()) == 0;
}

// The tone of the file's soundtrack, from how often its first channel
// crosses zero upwards; -1 without sound.
double toneOf(const foundation::Url& url) {
    auto sound = fx::decodeAudio(url);
    if (!sound || sound->frameCount() < 2)
        return -1;
    const auto& samples = sound->channels[0];
    size_t rises = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        rises += samples[i - 1] < 0 && samples[i] >= 0;
    // Each upward zero crossing marks one cycle, so crossings per sample times the sample rate
    // give the frequency: 440 crossings in 44100 samples at 44100 Hz give 440.
    return double(rises) * sound->sampleRate / double(samples.size());
}

} // namespace

class ReversalHardening : public EngineTest {};

// The working files have fixed names; two runs at once take turns on them,
// and each result carries its own clip's sound.
TEST_F(ReversalHardening, TwoRunsAtOnceEachKeepTheirOwnSound) {
    // Holds each run's tone, its source clip, where its result is moved, and whether it succeeded;
    // ok stays empty until that run's callback has run.
    struct Run {
        int hertz;
        foundation::Url source;
        foundation::Url kept;
        std::optional<bool> ok;
    };
    std::vector<Run> runs = {{440, scratch("a.mp4"), scratch("a-reversed.mp4"), {}},
                             {1500, scratch("b.mp4"), scratch("b-reversed.mp4"), {}}};
    for (auto& run : runs)
        ASSERT_TRUE(makeToneClip(run.source.path(), run.hertz));
    for (auto& run : runs)
        ReversalEngine::reverse(run.source, [&run](foundation::Result<foundation::Url> result) {
            // Taken away before the next run may replace it.
            run.ok =
                result &&
                foundation::FileManager::defaultManager().moveItem(result.value(), run.kept).ok();
        });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The inner lambda returns std::optional<bool>, which tests true once it holds a value. So
    // finished means every callback has reported, whether it succeeded or not.
    auto finished = [&runs] {
        return std::all_of(runs.begin(), runs.end(), [](const Run& run) { return run.ok; });
    };
    while (!finished() && std::chrono::steady_clock::now() < deadline)
        foundation::RunLoop::main().runOnce(0.05);
    for (const auto& run : runs) {
        SCOPED_TRACE(run.hertz);
        // value_or(false) counts a run that never reported before the deadline as a failure.
        ASSERT_TRUE(run.ok.value_or(false));
        // Each kept file must carry its own clip's tone within 10%, e.g. 1500 Hz within 150. This
        // shows the runs neither swapped nor overwrote each other's sound.
        EXPECT_NEAR(toneOf(run.kept), run.hertz, run.hertz * 0.1);
    }
}

TEST_F(ReversalHardening, SoundWithoutPictureFailsBeforeTheSoundtrackIsTouched) {
    auto working = scratch("sound-only.m4a");
    // Two seconds of a 440 Hz tone in a file with no video track at all.
    ASSERT_TRUE(fx::writeM4a(working, 44100, fx::makeTone(1, 44100, 2.0, 440.0, 0.5)));
    foundation::LogCapture capture;

    auto results = reverseAndWait(working);

    ASSERT_EQ(results.size(), 1u);
    ASSERT_FALSE(results[0]);
    EXPECT_EQ(results[0].error().code, int(ReversalFailure::FrameReversal));
    EXPECT_TRUE(logged(capture, "could not retrieve the video track."));
    // The frame reversal fails first, so neither out.m4a from the soundtrack export nor
    // reverse.m4a from the sample reversal appears in the temporary directory, and the working
    // file stays in place.
    EXPECT_FALSE(std::filesystem::exists(temporaryPath("out.m4a")));
    EXPECT_FALSE(std::filesystem::exists(temporaryPath("reverse.m4a")));
    EXPECT_TRUE(std::filesystem::exists(working.path()));
}

TEST_F(ReversalHardening, APictureTooLargeToDecodeIsNamedAsTheReason) {
    auto working = scratch("wide.avi");
    // A width of 8200 pixels exceeds the 8192-per-side limit that the expected log line names.
    ASSERT_TRUE(fx::writeGreyStill(working, 8200, 16));
    foundation::LogCapture capture;

    auto results = reverseAndWait(working);

    ASSERT_EQ(results.size(), 1u);
    ASSERT_FALSE(results[0]);
    EXPECT_EQ(results[0].error().code, int(ReversalFailure::FrameReversal));
    std::string log = capture.text();
    EXPECT_NE(log.find("The picture is 8200 x 16, larger than 8192 on a side."), std::string::npos)
        << log;
    // The size limit must be the reason logged, not the general message for a track with no
    // readable frame.
    EXPECT_EQ(log.find("could not read any frame"), std::string::npos) << log;
}

TEST_F(ReversalHardening, AReversalThatLosesMostPicturesFails) {
    struct Case {
        int damaged;
        bool succeeds;
    };
    // Out of 24 frames, losing none or one still yields a movie; losing 3 or 20 fails the
    // reversal.
    const std::vector<Case> cases = {{0, true}, {1, true}, {3, false}, {20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.damaged) + " damaged");
        auto source = scratch("damaged" + std::to_string(c.damaged) + ".avi");
        ASSERT_TRUE(makeDamagedClip(source.path(), c.damaged));
        auto output = scratch("reversed" + std::to_string(c.damaged) + ".mov");
        foundation::LogCapture capture;

        EXPECT_EQ(reversedToMovie(source, output), c.succeeds);
        // The failure line gives the readable count, e.g. 21 of the 24 with 3 damaged, and must
        // appear only in the failing cases.
        std::string lost = "could only read " + std::to_string(24 - c.damaged) +
                           " of the 24 frames of the video track.";
        EXPECT_EQ(logged(capture, lost), !c.succeeds);
        // Reported only once the given-up writer has removed its hidden file
        // and the scratch files are gone.
        EXPECT_EQ(std::filesystem::exists(output.path()), c.succeeds);
        // In every case, no name beginning with a dot may remain in the folder beside the output.
        for (const auto& entry :
             std::filesystem::directory_iterator(output.deletingLastPathComponent().path()))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

TEST_F(ReversalHardening, TheReversalsSoundtrackEndsWithItsPicture) {
    auto clip = scratch("long-sound.mp4");
    ASSERT_TRUE(makeLongSoundClip(clip.path()));
    // Bound to the picture, the exported sound stops at the clip's one second of video; unbound,
    // it keeps all three seconds of the tone.
    EXPECT_NEAR(exportedSeconds(clip, true), 1.0, 0.1);
    // Extracting the soundtrack alone still takes all of it.
    EXPECT_NEAR(exportedSeconds(clip, false), 3.0, 0.1);
}

TEST_F(ReversalHardening, SampleReversalRefusesSoundFarLongerThanThePicture) {
    auto sound = scratch("three-seconds.wav");
    ASSERT_TRUE(fx::writeWav(sound, 8000, fx::makeTone(1, 8000, 3.0, 440.0, 0.5)));
    foundation::LogCapture capture;
    // Three seconds of sound are refused against one second of picture, with the reason logged.
    // They are accepted against 2.5 seconds, and also when no picture length is given.
    EXPECT_FALSE(reverseAudio(sound, 1.0));
    auto lines = capture.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("longer than the picture") != std::string::npos;
    }));
    EXPECT_TRUE(reverseAudio(sound, 2.5));
    EXPECT_TRUE(reverseAudio(sound));
}
