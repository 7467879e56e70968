/*
 * Tests the two ways the engine takes sound from a video. exportSoundtrack starts an export
 * session that writes the first audio track to out.m4a in the temporary directory. It copies the
 * track unchanged when M4A can carry it, converts PCM to AAC, and moves a late track to start at
 * zero. When there is no sound, it returns no session and logs why. extractSoundtrack converts the
 * sound to mono 16-bit AIFF at 44100 Hz under the name outAudio.mp3, and convertAudioFile is also
 * tested on its own. Helpers turn each callback into a blocking wait through a promise, and build
 * test movies from fixtures or by composing audio files in a passthrough export.
 */
#include "engine/SoundtrackExport.h"

#include "EngineTestFolders.h"
#include "engine/CompositionExport.h"
#include "engine/SoundtrackExtraction.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/LogCapture.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/ExportSession.h"
#include "testing/ExportAndWait.h"
#include "testing/MediaFixtures.h"
#include "testing/SoundServer.h"

#include <filesystem>
#include <future>
#include <vector>

using namespace lumora;
namespace fx = lumora::testing;

namespace {

// Joins the temporary directory's path and name by plain concatenation, to find where the export
// and the extraction write their files.
foundation::Url temporaryFile(const std::string& name) {
    return foundation::Url::fileUrl(
        foundation::FileManager::defaultManager().temporaryDirectory().path() + name);
}

// Writes `frames` frames, with a tone unless withTone is false; a false result from writeVideo is
// what a successful write gives here.
foundation::Url videoWithSound(const foundation::Url& url, bool withTone = true, int frames = 10) {
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(frames, 1, 10);
    fixture.withTone = withTone;
    EXPECT_FALSE(fx::writeVideo(url, fixture));
    return url;
}

// Runs the export and waits for its completion.
std::shared_ptr<media::ExportSession> exportAndWait(const foundation::Url& video) {
    std::promise<std::shared_ptr<media::ExportSession>> done;
    auto started = exportSoundtrack(video, [&done](auto session) { done.set_value(session); });
    // Without a started session no completion comes, so this returns nullptr instead of blocking
    // forever.
    if (!started)
        return nullptr;
    return done.get_future().get();
}

// Turns the Result into an optional. The video parameter is itself optional, so a missing input
// can be passed straight through.
std::optional<foundation::Url> extractAndWait(const std::optional<foundation::Url>& video) {
    std::promise<std::optional<foundation::Url>> done;
    extractSoundtrack(video, [&done](foundation::Result<foundation::Url> url) {
        done.set_value(url ? std::optional(url.value()) : std::nullopt);
    });
    return done.get_future().get();
}

// A movie of audio tracks only, each song placed at its start time.
foundation::Url movieOfSongs(const foundation::Url& url,
                             const std::vector<std::pair<foundation::Url, media::Time>>& songs) {
    // Each song becomes its own audio track in a new composition, inserted whole at its start
    // time; `assets` keeps every asset alive until the export has run.
    auto composition = media::Composition::make();
    std::vector<std::shared_ptr<media::Asset>> assets;
    for (const auto& [song, start] : songs) {
        assets.push_back(media::Asset::make(song));
        auto source = assets.back()->tracks(media::MediaType::Audio).front();
        EXPECT_TRUE(composition->addMutableTrack(media::MediaType::Audio)
                        ->insertTimeRange(source->timeRange(), source, start));
    }
    auto session =
        media::ExportSession::make(composition, media::ExportSession::Preset::Passthrough);
    session->setOutputUrl(url);
    session->setOutputFileType(media::FileType::QuickTimeMovie);
    // The passthrough preset writes the composed tracks into a QuickTime movie; the PCM test below
    // relies on the wav's PCM surviving this.
    fx::exportAndWait(*session);
    EXPECT_EQ(session->status(), media::ExportSession::Status::Completed);
    return url;
}

} // namespace

class SoundtrackExport : public EngineTest {};

TEST_F(SoundtrackExport, CopiesTheFirstAudioTrackUnchangedIntoOutM4a) {
    auto video = videoWithSound(scratch("clip.mov"));
    // An older out.m4a is put in place first, so the export must overwrite it.
    ASSERT_TRUE(fx::writeBytes(temporaryFile("out.m4a"), "an older soundtrack"));
    auto session = exportAndWait(video);
    ASSERT_TRUE(session);
    auto result = CompositionExport::outcome(*session);
    ASSERT_TRUE(result) << foundation::describe(session->error());
    EXPECT_EQ(result->path(), temporaryFile("out.m4a").path());
    EXPECT_EQ(fx::majorBrand(result.value()), "M4A ");
    auto copied = fx::audioPackets(result.value());
    ASSERT_FALSE(copied.empty());
    // Identical audio packets show that the track was copied, not re-encoded.
    EXPECT_EQ(copied, fx::audioPackets(video));
}

TEST_F(SoundtrackExport, ASoundtrackM4aCannotCarryIsConvertedToAac) {
    auto wav = scratch("tone.wav");
    ASSERT_TRUE(fx::writeWav(wav, 48000, fx::makeTone(2, 48000, 0.5, 440)));
    auto movie = movieOfSongs(scratch("pcm.mov"), {{wav, media::Time::zero()}});
    // The movie's track must still be PCM, so the export is handed sound that M4A cannot carry.
    ASSERT_EQ(media::Asset::make(movie)
                  ->tracks(media::MediaType::Audio)
                  .front()
                  ->codecName()
                  .rfind("pcm", 0),
              0u);

    auto session = exportAndWait(movie);
    ASSERT_TRUE(session);
    auto result = CompositionExport::outcome(*session);
    ASSERT_TRUE(result) << foundation::describe(session->error());
    EXPECT_EQ(fx::majorBrand(result.value()), "M4A ");
    auto tracks = media::Asset::make(result.value())->tracks(media::MediaType::Audio);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks.front()->codecName(), "aac");
    // After conversion to AAC, the half-second tone keeps its length within 50 ms.
    EXPECT_NEAR(tracks.front()->timeRange().duration.seconds(), 0.5, 0.05);
}

TEST_F(SoundtrackExport, TakesOnlyTheFirstOfTwoAudioTracks) {
    auto first = scratch("first.m4a");
    auto second = scratch("second.m4a");
    ASSERT_TRUE(fx::writeM4a(first, 44100, fx::makeTone(1, 44100, 0.5, 440)));
    ASSERT_TRUE(fx::writeM4a(second, 48000, fx::makeTone(2, 48000, 0.7, 880)));
    // Both songs start at zero. The second differs in rate, channels and tone, so its packets must
    // not reach the output.
    auto movie = movieOfSongs(scratch("two.mov"),
                              {{first, media::Time::zero()}, {second, media::Time::zero()}});
    auto session = exportAndWait(movie);
    ASSERT_TRUE(session);
    auto result = CompositionExport::outcome(*session);
    ASSERT_TRUE(result);
    EXPECT_EQ(fx::audioPackets(result.value()), fx::audioPackets(first));
}

TEST_F(SoundtrackExport, ASoundtrackThatStartsLaterStartsAtZeroInOutM4a) {
    auto song = scratch("song.m4a");
    ASSERT_TRUE(fx::writeM4a(song, 44100, fx::makeTone(1, 44100, 0.5, 440)));
    // The song is placed half a second in; the assertion below confirms it starts after 0.4 s.
    auto movie = movieOfSongs(scratch("late.mov"), {{song, media::Time::make(1, 2)}});
    auto late = media::Asset::make(movie)->tracks(media::MediaType::Audio);
    ASSERT_EQ(late.size(), 1u);
    ASSERT_GT(late[0]->timeRange().start.seconds(), 0.4);
    auto session = exportAndWait(movie);
    ASSERT_TRUE(session);
    auto result = CompositionExport::outcome(*session);
    ASSERT_TRUE(result) << foundation::describe(session->error());
    auto copied = media::Asset::make(result.value())->tracks(media::MediaType::Audio);
    ASSERT_EQ(copied.size(), 1u);
    // The copy starts at zero and keeps the track's length within 1 ms.
    EXPECT_EQ(copied[0]->timeRange().start, media::Time::zero());
    EXPECT_NEAR(copied[0]->timeRange().duration.seconds(), late[0]->timeRange().duration.seconds(),
                0.001);
}

TEST_F(SoundtrackExport, AVideoWithoutSoundStartsNothingAndSaysWhy) {
    auto video = videoWithSound(scratch("silent.mov"), false);
    foundation::LogCapture capture;
    std::promise<void> never;
    // The completion fails the test if it ever runs; the refusal must come back at once, with a
    // log line naming the missing audio track.
    auto session = exportSoundtrack(video, [](auto) { FAIL() << "no completion expected"; });
    std::string logged = capture.text();
    EXPECT_FALSE(session);
    EXPECT_NE(logged.find("no audio track"), std::string::npos);
}

class SoundtrackExtraction : public EngineTest {};

TEST_F(SoundtrackExtraction, WritesMono16BitBigEndianAiffAt44100UnderTheMp3Name) {
    auto video = videoWithSound(scratch("clip.mov"));
    auto result = extractAndWait(video);
    ASSERT_TRUE(result);
    // The name ends in .mp3, but the content is read and checked as AIFF.
    EXPECT_EQ(result->path(), temporaryFile("outAudio.mp3").path());
    auto header = fx::readAiff(*result);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->formType, "AIFF");
    EXPECT_EQ(header->channels, 1);
    EXPECT_EQ(header->bitsPerSample, 16);
    EXPECT_EQ(header->sampleRate, 44100.0);
    EXPECT_NEAR(double(header->frames), 44100.0, 1100); // one second of sound
    // Mono 16-bit sound takes two bytes a frame, so the sound bytes must be exactly frames times
    // 2.
    EXPECT_EQ(header->soundBytes, header->frames * 2);
}

TEST_F(SoundtrackExtraction, ConvertsStereo48kToMono44100) {
    auto source = scratch("stereo.m4a");
    ASSERT_TRUE(fx::writeM4a(source, 48000, fx::makeTone(2, 48000, 0.5, 440)));
    auto target = scratch("converted.aiff");
    ASSERT_TRUE(convertAudioFile(source, target));
    auto header = fx::readAiff(target);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->channels, 1);
    EXPECT_EQ(header->sampleRate, 44100.0);
    // Half a second at 44100 Hz is 22050 frames, allowed to differ by 64.
    EXPECT_NEAR(double(header->frames), 22050.0, 64);
    // Fails for a missing source and for a target in a folder that does not exist.
    EXPECT_FALSE(convertAudioFile(scratch("absent.m4a"), scratch("other.aiff")));
    EXPECT_FALSE(convertAudioFile(source, scratch("missing-folder/other.aiff")));
}

TEST_F(SoundtrackExtraction, EveryFailedStepLogsALineAndGivesNothing) {
    ASSERT_TRUE(fx::writeBytes(scratch("text.mp4"), "not a movie\n"));
    ASSERT_TRUE(fx::writeBytes(scratch("empty.mp4"), ""));
    auto silent = videoWithSound(scratch("silent.mov"), false);
    auto whole = videoWithSound(scratch("whole.mov"));
    ASSERT_TRUE(
        fx::truncateCopy(whole, scratch("cut.mov"), std::filesystem::file_size(whole.path()) / 2));
    // The inputs are no video at all, a text file, an empty file, a video without sound, and the
    // first half of a good movie.
    for (std::optional<foundation::Url> video :
         {std::optional<foundation::Url>(), std::optional(scratch("text.mp4")),
          std::optional(scratch("empty.mp4")), std::optional(silent),
          std::optional(scratch("cut.mov"))}) {
        foundation::LogCapture capture;
        auto result = extractAndWait(video);
        std::string logged = capture.text();
        EXPECT_FALSE(result);
        EXPECT_FALSE(logged.empty());
    }
}

namespace {

// How strongly an extracted AIFF file (16-bit big-endian mono) holds a tone.
double aiffToneShare(const foundation::Url& url, double hertz) {
    auto aiff = fx::readAiff(url);
    if (!aiff)
        return 0;
    std::vector<float> samples;
    // Each pair of bytes is one big-endian sample, high byte first; e.g. 0x40 then 0x00 gives
    // 16384, which scales to 0.5.
    for (size_t at = 0; at + 1 < aiff->sound.size(); at += 2) {
        auto high = uint8_t(aiff->sound[at]), low = uint8_t(aiff->sound[at + 1]);
        samples.push_back(float(int16_t(uint16_t(high << 8 | low))) / 32768.0f);
    }
    return samples.empty() ? 0 : fx::toneShare(samples.data(), samples.size(), 44100, hertz);
}

} // namespace

TEST_F(SoundtrackExtraction, ExtractionsAtOnceEachGiveTheirOwnSoundtrack) {
    const std::vector<double> tones{440, 1000, 2500};
    std::vector<foundation::Url> videos;
    for (double hertz : tones) {
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(10, 1, 10);
        fixture.withTone = true;
        // Each clip carries its own tone: 440, 1000 or 2500 Hz.
        fixture.toneHertz = hertz;
        videos.push_back(scratch(std::to_string(int(hertz)) + ".mov"));
        ASSERT_FALSE(fx::writeVideo(videos.back(), fixture));
    }
    // Each completion reads the file it was given before it returns: the
    // next extraction may replace it after that.
    std::vector<std::promise<std::vector<double>>> shares(tones.size());
    for (size_t k = 0; k < tones.size(); ++k)
        extractSoundtrack(videos[k], [&, k](foundation::Result<foundation::Url> url) {
            std::vector<double> found;
            for (double hertz : tones)
                found.push_back(url ? aiffToneShare(url.value(), hertz) : 0);
            shares[k].set_value(found);
        });
    for (size_t k = 0; k < tones.size(); ++k) {
        auto found = shares[k].get_future().get();
        for (size_t t = 0; t < tones.size(); ++t) {
            if (t == k)
                EXPECT_GT(found[t], 0.8) << tones[k] << " Hz clip";
            else
                EXPECT_LT(found[t], 0.1) << tones[k] << " Hz clip holds " << tones[t] << " Hz";
        }
    }
}
