/*
 * Drives the editor's soundtrack replacement from start to finish and checks the files it leaves
 * behind. Each test opens an editor on a written clip and hands a song to didPickAudio through
 * replace(), which waits for the progress indicator to close. The test then reads the resulting
 * movies back: correlation() compares their decoded sound with a song, expectSamePicture()
 * compares their frames and orientation with the source clip, and soundSeconds() measures how long
 * the sound lasts. Failure cases check that the working video and the player's item stay as they
 * were and what the log says. One test holds the working files to show that the replacement waits
 * for them.
 */
#include "EditorTestSupport.h"
#include "engine/WorkingFiles.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/LogCapture.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/MediaType.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "testing/AudioFixtures.h"
#include "testing/MusicFolderFixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace music_fixture = lumora::testing::music_fixture;

using namespace lumora;

namespace {

// Returns channel 0 of the decoded sound at `rate` samples a second, using linear interpolation
// between neighbouring samples; when the rates already match, the samples come back unchanged.
std::vector<float> monoAt(const lumora::testing::DecodedAudio& audio, double rate) {
    const auto& samples = audio.channels.at(0);
    if (audio.sampleRate == rate)
        return samples;
    std::vector<float> resampled;
    // One output sample is taken every `step` input samples. From 48000 to 44100 a second, step is
    // about 1.088, so output sample 3 falls at 3.265 and mixes input samples 3 and 4 with weights
    // 0.735 and 0.265.
    double step = audio.sampleRate / rate;
    // Stopping while `at + 1` is still inside the samples keeps samples[i + 1] in range, so the
    // last input sample is only ever read as a right-hand neighbour.
    for (double at = 0; at + 1 < double(samples.size()); at += step) {
        auto i = size_t(at);
        double f = at - double(i);
        resampled.push_back(float(samples[i] * (1 - f) + samples[i + 1] * f));
    }
    return resampled;
}

// The best normalised correlation of the output with the reference, over
// the small delays an encoder puts in front of the sound.
double correlation(const foundation::Url& output, const foundation::Url& reference) {
    auto out = lumora::testing::decodeAudio(output);
    auto ref = lumora::testing::decodeAudio(reference);
    // A file that cannot be decoded, or that holds no frames, scores 0, which fails every `> 0.8`
    // expectation and passes every `< 0.4` one.
    if (!out || !ref || out->frameCount() == 0 || ref->frameCount() == 0)
        return 0;
    auto a = monoAt(*out, out->sampleRate);
    // The reference is brought to the output's rate so that one sample index means the same time
    // in both sounds.
    auto b = monoAt(*ref, out->sampleRate);
    // The window is at most 16384 samples and at most half of either sound, so it still fits after
    // it has been shifted by a lag.
    const size_t window = std::min<size_t>({16384, a.size() / 2, b.size() / 2});
    // Because the window is at most half of `a`, this subtraction cannot wrap; 3000 samples are
    // about 68 ms at 44100 a second.
    const size_t maxLag = std::min<size_t>(3000, a.size() - window);
    double best = 0;
    for (size_t lag = 0; lag <= maxLag; ++lag) {
        // Direction 1 compares a[lag + k] with b[k], which matches an output whose sound is
        // delayed. Direction -1 does the reverse and matches a reference that is delayed.
        for (int direction : {1, -1}) {
            size_t ia = direction > 0 ? lag : 0, ib = direction > 0 ? 0 : lag;
            if (ib + window > b.size() || ia + window > a.size())
                continue;
            double ab = 0, aa = 0, bb = 0;
            for (size_t k = 0; k < window; ++k) {
                ab += double(a[ia + k]) * b[ib + k];
                aa += double(a[ia + k]) * a[ia + k];
                bb += double(b[ib + k]) * b[ib + k];
            }
            // A silent window on either side has no defined correlation and is skipped. Since best
            // starts at 0, sounds that only match when inverted also score 0.
            if (aa > 0 && bb > 0)
                best = std::max(best, ab / std::sqrt(aa * bb));
        }
    }
    return best;
}

// Editor tests of soundtrack replacement, with helpers that drive a replacement and read back the
// files it writes.
class SoundtrackReplacementTest : public EditorTest {
protected:
    // Hands the song over as the picker's Done does and waits for the end.
    static void replace(BackplayViewController& editor, const foundation::Url& song) {
        editor.didPickAudio(song);
        // The status is read right after the call returns, so the indicator must already be up by
        // then.
        EXPECT_EQ(kits::ProgressHud::status(), "Adding Music");
        // The indicator closing is taken as the end of the replacement. The run loop is then
        // drained so that work posted as it closed has run before the test looks at the editor.
        ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
        foundation::RunLoop::main().runUntilIdle();
    }

    static std::vector<lumora::testing::DecodedFrame> frames(const foundation::Url& url) {
        return lumora::testing::readFrames(url);
    }

    // Times are compared from the first frame on when `fromFirstFrame`:
    // the recombination starts the picture at zero.
    static void expectSamePicture(const foundation::Url& before, const foundation::Url& after,
                                  bool fromFirstFrame = false) {
        auto was = frames(before), is = frames(after);
        ASSERT_EQ(is.size(), was.size());
        ASSERT_FALSE(was.empty());
        // With `fromFirstFrame` set, shift is the source's first frame time minus the output's. A
        // source that starts late but comes out starting at 0 therefore still matches frame by
        // frame.
        double shift = fromFirstFrame ? was[0].time.seconds() - is[0].time.seconds() : 0;
        for (size_t i = 0; i < was.size(); ++i) {
            EXPECT_EQ(is[i].index, was[i].index) << i;
            EXPECT_NEAR(is[i].time.seconds() + shift, was[i].time.seconds(), 1e-3) << i;
        }
        auto track = [](const foundation::Url& url) {
            return media::Asset::make(url)->tracks(media::MediaType::Video).front();
        };
        // The first video track's preferred transform must come through unchanged, so a turned
        // recording still shows turned.
        EXPECT_EQ(track(after)->preferredTransform(), track(before)->preferredTransform());
    }

    static double soundSeconds(const foundation::Url& url) {
        auto audio = lumora::testing::decodeAudio(url);
        // Divides the decoded frame count by the sample rate; gives 0 when the file has no
        // decodable sound.
        return audio ? double(audio->frameCount()) / audio->sampleRate : 0;
    }

    // Writes a tone WAV at 44100 samples a second into the scratch folder. A failed write only
    // records a test failure, and the URL is returned either way.
    foundation::Url toneSong(const std::string& name, double seconds, double hertz) {
        auto url = scratch(name);
        EXPECT_TRUE(lumora::testing::writeWav(url, 44100,
                                              lumora::testing::makeTone(2, 44100, seconds, hertz)));
        return url;
    }
};

TEST_F(SoundtrackReplacementTest, AppSongReplacesTheVideosOwnSound) {
    auto clip = writeClip("clip.mov", true);
    auto song = foundation::Bundle::main().url("Action", "mp3");
    ASSERT_TRUE(song);
    auto editor = openEditor(clip, 0);
    replace(*editor, *song);

    auto documents = foundation::FileManager::defaultManager().documentsDirectory();
    // The merged movie and the video-only copy get fixed names in the documents folder.
    ASSERT_EQ(editor->newVideoUrl, documents.appendingPathComponent("newVideo.mp4"));
    EXPECT_EQ(editor->audioUrl, song);
    EXPECT_EQ(editor->mutableVideoURL, documents.appendingPathComponent("FinalVideo.mp4"));
    // The copy holds the picture alone; the song appears only in newVideo.mp4.
    EXPECT_TRUE(
        media::Asset::make(*editor->mutableVideoURL)->tracks(media::MediaType::Audio).empty());
    auto sounds = media::Asset::make(*editor->newVideoUrl)->tracks(media::MediaType::Audio);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_GT(correlation(*editor->newVideoUrl, *song), 0.8);
    // The clip was written with its own sound. A correlation below 0.4 shows that this sound was
    // dropped, not mixed under the song.
    EXPECT_LT(correlation(*editor->newVideoUrl, clip), 0.4);
    // The song is cut at the picture's end.
    EXPECT_NEAR(soundSeconds(*editor->newVideoUrl), 1.0, 0.1);
    expectSamePicture(clip, *editor->newVideoUrl);

    // The new video plays from its start and loops.
    EXPECT_EQ(editor->player->currentItem()->asset()->url(), *editor->newVideoUrl);
    // A non-zero rate means the player was started on the new item.
    EXPECT_NE(editor->player->rate(), 0);
}

TEST_F(SoundtrackReplacementTest, MusicFolderSongsReplaceTheSoundOfARotatedVideo) {
    std::string root = scratch("Music").path();
    auto folder = music_fixture::write(root);
    ASSERT_TRUE(folder);
    // The clip is stored at 160 by 90 and turned a quarter with an offset of 90, so it shows as
    // portrait. Its transform must survive each replacement.
    auto clip = writeClip("portrait.mov", true, 160, 90, gfx::AffineTransform{0, 1, -1, 0, 90, 0});
    auto editor = openEditor(clip, 0);

    // The tagged MP3 of the folder.
    replace(*editor, folder->tagged);
    EXPECT_GT(correlation(*editor->newVideoUrl, folder->tagged), 0.8);
    EXPECT_LT(correlation(*editor->newVideoUrl, clip), 0.4);
    expectSamePicture(clip, *editor->newVideoUrl);

    // A second song replaces the first: the short untagged WAV, with
    // nothing after it, and the whole picture kept.
    replace(*editor, folder->untagged);
    // This replacement starts from a video whose sound is already the first song. A low
    // correlation with that song shows the earlier sound is replaced, not layered.
    EXPECT_GT(correlation(*editor->newVideoUrl, folder->untagged), 0.8);
    EXPECT_LT(correlation(*editor->newVideoUrl, folder->tagged), 0.4);
    expectSamePicture(clip, *editor->newVideoUrl);
    // The sound ends with the song; the picture goes on.
    EXPECT_NEAR(soundSeconds(*editor->newVideoUrl), music_fixture::toneSeconds, 0.1);
}

TEST_F(SoundtrackReplacementTest, VideoWhoseFirstFrameIsLateKeepsEveryFrameAndItsSpacing) {
    lumora::testing::VideoFixture fixture;
    fixture.frameTimes = lumora::testing::regularTimes(12, 1, 12, 6);
    fixture.withTone = true;
    auto clip = scratch("late.mov");
    // A false result from writeVideo means the clip was written.
    ASSERT_FALSE(lumora::testing::writeVideo(clip, fixture));
    auto editor = openEditor(clip, 0);
    auto song = toneSong("song.wav", 2, 700);
    replace(*editor, song);
    ASSERT_NE(editor->newVideoUrl, clip);
    // The output picture starts at 0, so times are compared after removing the first frame's
    // offset. Every frame, and each gap between frames, must be kept.
    expectSamePicture(clip, *editor->newVideoUrl, true);
    EXPECT_GT(correlation(*editor->newVideoUrl, song), 0.8);
}

TEST_F(SoundtrackReplacementTest, EveryExportStatusWritesItsLine) {
    using Status = media::ExportSession::Status;
    auto copy = scratch("FinalVideo.mp4");
    foundation::Error why{"export", 3, "disk full"};
    struct Case {
        Status status;
        std::optional<foundation::Error> error;
        const char* line;
        bool handsOverCopy;
    };
    // Covers each export status, with and without an error. Only Completed hands over the copy;
    // every other status passes on its error when it has one.
    for (const Case& c : {Case{Status::Completed, std::nullopt, "success", true},
                          Case{Status::Failed, why, "failed disk full", false},
                          Case{Status::Failed, std::nullopt, "failed nil", false},
                          Case{Status::Cancelled, why, "cancelled disk full", false},
                          Case{Status::Cancelled, std::nullopt, "cancelled error nil", false},
                          Case{Status::Unknown, why, "unknowndisk full", false},
                          Case{Status::Waiting, std::nullopt, "waitingnil", false},
                          Case{Status::Exporting, why, "exportingdisk full", false}}) {
        foundation::LogCapture log;
        int calls = 0;
        std::optional<foundation::Url> handed;
        std::optional<foundation::Error> error;
        BackplayViewController::videoOnlyExportFinished(c.status, c.error, copy,
                                                        [&](auto e, auto url) {
                                                            ++calls;
                                                            handed = url;
                                                            error = e;
                                                        });
        // Exactly one log line is expected per call, matched byte for byte. The texts with no
        // space after the status word are expected exactly as written.
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(handed, c.handsOverCopy ? std::optional(copy) : std::nullopt) << c.line;
        EXPECT_EQ(error.has_value(), c.error.has_value() && !c.handsOverCopy) << c.line;
    }
}

TEST_F(SoundtrackReplacementTest, FailuresKeepTheWorkingVideoAndThePlayer) {
    auto clip = writeClip("clip.mov", true);
    auto editor = openEditor(clip, 0);
    auto item = editor->player->currentItem();
    auto notASong = scratch("notes.mp3");
    ASSERT_TRUE(lumora::testing::writeBytes(notASong, "not a song"));
    auto noPicture = toneSong("tone.wav", 1, 500);

    // A song without sound, then a working video without picture.
    replace(*editor, notASong);
    // A file of plain text is no song. The working video stays the clip that was opened, while
    // audioUrl still records the pick.
    EXPECT_EQ(editor->newVideoUrl, clip);
    EXPECT_EQ(editor->audioUrl, notASong);
    EXPECT_EQ(editor->player->currentItem(), item);

    // A sound-only file is set as the working video. With no picture to keep, the replacement
    // fails and leaves that file in place.
    editor->newVideoUrl = noPicture;
    replace(*editor, toneSong("song.wav", 1, 700));
    EXPECT_EQ(editor->newVideoUrl, noPicture);
    EXPECT_EQ(editor->player->currentItem(), item);

    // No working video: only the song is kept, no indicator comes up.
    foundation::LogCapture log;
    // With no working video at all, no indicator is shown, so replace() is not used here: it
    // expects the "Adding Music" status.
    editor->newVideoUrl.reset();
    auto song = toneSong("later.wav", 1, 700);
    editor->didPickAudio(song);
    EXPECT_FALSE(kits::ProgressHud::isVisible());
    EXPECT_EQ(editor->audioUrl, song);
    EXPECT_FALSE(editor->newVideoUrl);
    // The only trace of the skipped merge is what gets logged.
    EXPECT_FALSE(log.lines().empty());
}

TEST_F(SoundtrackReplacementTest, FailedMergeKeepsAnEarlierNewVideo) {
    auto editor = openEditor(writeClip("clip.mov", true), 0);
    replace(*editor, toneSong("first.wav", 2, 600));
    auto working = editor->newVideoUrl;
    ASSERT_TRUE(working);
    auto notASong = scratch("notes.m4a");
    ASSERT_TRUE(lumora::testing::writeBytes(notASong, "not a song"));
    // The second song fails after the first one succeeded.
    replace(*editor, notASong);
    EXPECT_EQ(editor->newVideoUrl, working);
    // The failed attempt must neither remove nor overwrite the earlier movie.
    ASSERT_TRUE(std::filesystem::exists(working->path()));
    // scratch("first.wav") names the same file that toneSong wrote for the first replacement.
    EXPECT_GT(correlation(*working, scratch("first.wav")), 0.8);
}

// The editor's line keeps its words and adds the export's reason; the
// recombination has logged that reason first, as its own.
TEST_F(SoundtrackReplacementTest, AFailedMergeSaysWhyInTheLog) {
    auto clip = writeClip("clip.mov", true);
    auto editor = openEditor(clip, 0);
    // A sound no decoder knows: the copy is made, then the merge's export fails.
    auto odd = scratch("odd.wav");
    ASSERT_TRUE(lumora::testing::writeUndecodableWav(odd, 8000, 2.0));
    foundation::LogCapture log;
    replace(*editor, odd);
    EXPECT_EQ(editor->newVideoUrl, clip);

    auto lines = log.lines();
    const std::string editorLine =
        "The song was not added: the video and the song could not be merged: ";
    // The editor's line is found by its fixed opening; whatever follows that opening is taken as
    // the export's reason.
    auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& logged) {
        return logged.starts_with(editorLine);
    });
    ASSERT_NE(line, lines.end()) << log.text();
    std::string reason = line->substr(editorLine.size());
    // Requiring more than 10 characters keeps an empty or near-empty reason from passing.
    EXPECT_GT(reason.size(), 10u) << reason;
    // The recombination's own line with the same reason must appear earlier. Searching only up to
    // the editor's line checks that order.
    EXPECT_NE(std::find(lines.begin(), line, "Could not merge the video and audio: " + reason),
              line)
        << log.text();
}

TEST_F(SoundtrackReplacementTest, WaitsOffTheMainQueueWhileAnotherStepHoldsTheWorkingFiles) {
    auto editor = openEditor(writeClip("clip.mov", true), 0);
    auto song = toneSong("song.wav", 2, 600);
    // Holds the working files under another step's name, so the replacement has to wait its turn.
    auto other = WorkingFiles::take("Another step");
    editor->didPickAudio(song);
    // The main queue goes on while the replacement waits for its turn.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(kits::ProgressHud::isVisible());
    auto newVideo =
        foundation::FileManager::defaultManager().documentsDirectory().appendingPathComponent(
            "newVideo.mp4");
    EXPECT_FALSE(std::filesystem::exists(newVideo.path()));
    // Releasing the hold lets the waiting replacement go on and finish.
    other->release();
    ASSERT_TRUE(pumpUntil([] { return !kits::ProgressHud::isVisible(); }));
    ASSERT_EQ(editor->newVideoUrl, newVideo);
    EXPECT_GT(correlation(newVideo, song), 0.8);
}

} // namespace
