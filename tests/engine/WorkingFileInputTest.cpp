/*
 * Checks that the reversal, the merge, the soundtrack export and the extraction cope when the file
 * they are given sits at one of their own fixed working names in the temporary folder. The
 * fixture's helpers write a ten-frame clip with a tone at such a name, snapshot its bytes and read
 * back frame indices. After each step the test compares those bytes and lists the hidden files
 * left beside them. A refusing step must leave the input byte for byte. A replacing step must end
 * with its result under the input's name and no hidden leftovers.
 */
#include "EngineRuns.h"
#include "EngineTestFolders.h"
#include "engine/KVVideoManager.h"
#include "engine/ReversalEngine.h"
#include "engine/SoundtrackExport.h"
#include "engine/SoundtrackExtraction.h"
#include "foundation/FileManager.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/ExportSession.h"
#include "media/MediaType.h"
#include "testing/AudioFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace lumora;
namespace fx = lumora::testing;

// The steps write fixed names in the app's folders. Given one of those very
// files to read, a step either refuses it, saying why, or writes beside it
// and takes the name only once it has succeeded: never is the file it reads
// removed while it reads it.
class WorkingFileInput : public EngineTest {
protected:
    // Builds a path in the shared temporary folder, where the steps keep their fixed working
    // names, rather than in the test's scratch folder.
    foundation::Url temporaryFile(const std::string& name) const {
        return foundation::FileManager::defaultManager()
            .temporaryDirectory()
            .appendingPathComponent(name);
    }

    // 10 frames at 10 fps, each showing its index, with a tone.
    foundation::Url clipAt(const foundation::Url& url) const {
        // regularTimes(10, 1, 10) gives ten frames at 10 a second, so the clip runs one second;
        // the merge test's two-second expectation and the extraction's 44100-frame expectation
        // both rest on this.
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(10, 1, 10);
        fixture.withTone = true;
        // The URL is returned even when the write failed; the EXPECT only records the failure, so
        // the later checks then fail on their own.
        EXPECT_FALSE(fx::writeVideo(url, fixture));
        return url;
    }

    static std::string contents(const foundation::Url& url) {
        // A missing file opens as an empty stream and reads as an empty string, so comparing with
        // the earlier snapshot catches a removed file as well as a changed one.
        std::ifstream in(url.path(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    static std::vector<int> indices(const foundation::Url& url) {
        std::vector<int> shown;
        for (const auto& frame : fx::readFrames(url))
            shown.push_back(frame.index);
        return shown;
    }

    // Hidden files a step left in the folder (the lock of the turns aside).
    static std::vector<std::string> hiddenLeftIn(const foundation::Url& folder) {
        std::vector<std::string> left;
        // Only the folder's top level is listed; directory entries never have an empty filename,
        // so front() is always defined here.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            std::string name = entry.path().filename().string();
            // A hidden name ending in .lock after another dot is skipped; a file named exactly
            // ".lock" has no extension in std::filesystem and would still be listed.
            if (name.front() == '.' && entry.path().extension() != ".lock")
                left.push_back(name);
        }
        return left;
    }
};

namespace {

foundation::Result<foundation::Url> extractAndWait(const foundation::Url& video) {
    // Blocks the test thread on the future until the extraction's callback hands over its result,
    // so this works without running the main loop.
    std::promise<foundation::Result<foundation::Url>> done;
    extractSoundtrack(video,
                      [&done](foundation::Result<foundation::Url> url) { done.set_value(url); });
    return done.get_future().get();
}

double seconds(const foundation::Url& url) {
    auto tracks = media::Asset::make(url)->tracks(media::MediaType::Video);
    // Duration of the first video track in seconds, or 0 when the file has no video track at all
    // (for example when it failed to open).
    return tracks.empty() ? 0 : tracks.front()->timeRange().duration.seconds();
}

} // namespace

TEST_F(WorkingFileInput, TheReversalRefusesItsOwnSoundtrackFilesAndLeavesThem) {
    // Both soundtrack working names are tried with the same clip contents; each must be refused
    // with the WorkingFileInput code and a description naming the file.
    for (const char* name : {"out.m4a", "reverse.m4a"}) {
        SCOPED_TRACE(name);
        auto working = clipAt(temporaryFile(name));
        std::string before = contents(working);
        auto reversed = reverseAndWait(working);
        ASSERT_FALSE(reversed);
        EXPECT_EQ(reversed.error().code, int(ReversalFailure::WorkingFileInput));
        EXPECT_NE(reversed.error().description().find(name), std::string::npos)
            << reversed.error().description();
        // Compared with == inside EXPECT_TRUE rather than EXPECT_EQ, so a failure prints the path
        // instead of two whole binary files.
        EXPECT_TRUE(contents(working) == before) << working.path() << " changed or is gone";
    }
}

TEST_F(WorkingFileInput, TheReversalKnowsItsPictureFileThroughALink) {
    // The first run leaves the reversed picture of a silent clip.
    fx::VideoFixture silent;
    silent.frameTimes = fx::regularTimes(10, 1, 10);
    ASSERT_FALSE(fx::writeVideo(scratch("silent.mov"), silent));
    // The silent clip has no audio, so this first reversal has only its picture output, which must
    // land at outputvideo.mp4 in the temporary folder.
    auto first = reverseAndWait(scratch("silent.mov"));
    ASSERT_TRUE(first) << first.error().description();
    ASSERT_EQ(first.value(), temporaryFile("outputvideo.mp4"));

    // The second reads it under another name.
    auto link = scratch("working.mp4");
    // The link lives in the scratch folder under another name, so the reversal has to see through
    // it to recognise its own picture file.
    std::filesystem::create_symlink(first.value().path(), link.path());
    auto second = reverseAndWait(link);
    ASSERT_TRUE(second) << second.error().description();
    // Reversing the already reversed picture brings the frames back to their written order, 0
    // through 9.
    EXPECT_EQ(indices(second.value()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(hiddenLeftIn(temporaryFile("")).empty());
}

TEST_F(WorkingFileInput, TheMergeWritesBesideAClipThatIsItsOwnOutput) {
    // mergedVideo.mp4 in the temporary folder is the merge's own output name, as the later
    // equality with the result shows.
    auto clip = clipAt(temporaryFile("mergedVideo.mp4"));
    auto link = scratch("picked.mp4");
    std::filesystem::create_symlink(clip.path(), link.path());

    // The same one-second clip is passed twice, once directly and once through a link, so the
    // merge reads its output file while writing it.
    auto merged = mergeAndWait({clip, link});
    ASSERT_TRUE(merged) << merged.error().description();
    EXPECT_EQ(merged.value(), clip);
    // Two one-second clips joined give about two seconds; the 0.1 tolerance allows for rounding at
    // the join.
    EXPECT_NEAR(seconds(merged.value()), 2.0, 0.1);
    EXPECT_TRUE(hiddenLeftIn(temporaryFile("")).empty());
}

TEST_F(WorkingFileInput, TheSoundtrackExportRefusesOutM4aAndLeavesIt) {
    auto video = clipAt(temporaryFile("out.m4a"));
    std::string before = contents(video);
    auto extracted = extractAndWait(video);
    ASSERT_FALSE(extracted);
    EXPECT_NE(extracted.error().description().find("out.m4a"), std::string::npos)
        << extracted.error().description();
    EXPECT_TRUE(contents(video) == before) << video.path() << " changed or is gone";
}

TEST_F(WorkingFileInput, TheExtractionReplacesOutAudioOnlyOnceItsSoundtrackIsWritten) {
    // outAudio.mp3 holds a video here; the extraction is expected to replace it with its
    // soundtrack under the same name.
    auto video = clipAt(temporaryFile("outAudio.mp3"));
    std::string before = contents(video);

    // A conversion that fails leaves the file it was to replace.
    std::promise<std::shared_ptr<media::ExportSession>> exported;
    // exportSoundtrack reports success in its return value and passes its session to the callback;
    // the test blocks on the promise for that session.
    ASSERT_TRUE(exportSoundtrack(video, [&](auto session) { exported.set_value(session); }));
    auto session = exported.get_future().get();
    auto failing = [](const foundation::Url&, const foundation::Url&) -> foundation::Result<void> {
        return foundation::Error{"test", 1, "the disk is full"};
    };
    // Even with out.m4a as the target, a failed conversion must not touch outAudio.mp3 or leave a
    // half-written hidden file behind.
    EXPECT_FALSE(convertExportedSoundtrack(*session, temporaryFile("out.m4a"), failing));
    EXPECT_TRUE(contents(video) == before) << video.path() << " changed or is gone";
    EXPECT_TRUE(hiddenLeftIn(temporaryFile("")).empty());

    // One that succeeds takes its name.
    auto extracted = extractAndWait(video);
    ASSERT_TRUE(extracted) << extracted.error().description();
    EXPECT_EQ(extracted.value(), video);
    auto aiff = fx::readAiff(video);
    ASSERT_TRUE(aiff);
    // One second of audio at 44100 Hz, with 2048 frames of slack for encoder padding and trimming.
    EXPECT_NEAR(double(aiff->frames), 44100.0, 2048.0);
}
