/*
 * Checks that failures in the export, input and audio-metadata domains each carry their own
 * expected code, so a caller can tell them apart by code alone. The export test causes four
 * failures through a passthrough export to M4A. It requires every code to differ from the others
 * and from the codes of the start, write, finish and memory failures. The input test opens three
 * unusable URLs as assets, and the last test tells a file without sound from one whose sound
 * cannot be decoded.
 */
#include "media/Asset.h"
#include "media/AssetMetadata.h"
#include "media/AssetTrack.h"
#include "media/AudioError.h"
#include "media/Composition.h"
#include "media/CompositionTrack.h"
#include "media/ExportError.h"
#include "media/ExportSession.h"
#include "media/InputError.h"
#include "media/MediaType.h"
#include "testing/AudioFixtures.h"
#include "testing/ExportAndWait.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

using namespace lumora;
using lumora::testing::TestSandbox;
using media::ExportError;

// Within a domain, a code names one kind of failure: a caller that tells
// failures apart by code must never take one for another.
namespace {

// Runs one export of the composition to the given URL as M4A, blocking in exportAndWait until it
// ends. Returns the session's error, which is empty when the export succeeded.
std::optional<foundation::Error> exportFailure(std::shared_ptr<media::Composition> composition,
                                               media::ExportSession::Preset preset,
                                               const foundation::Url& output) {
    auto session = media::ExportSession::make(std::move(composition), preset);
    session->setOutputUrl(output);
    session->setOutputFileType(media::FileType::AppleM4A);
    lumora::testing::exportAndWait(*session);
    return session->error();
}

// A composition of one sound track joined from the first sound track of
// each source, whole.
std::shared_ptr<media::Composition> joinedSound(const std::vector<foundation::Url>& sources) {
    // Each source's whole first sound track is inserted at the composition's current duration, so
    // the sources play back to back: two half-second files put the second insertion at 0.5 s. A
    // source with no sound track makes at(0) throw std::out_of_range.
    auto composition = media::Composition::make();
    auto track = composition->addMutableTrack(media::MediaType::Audio);
    for (const auto& source : sources) {
        auto sound = media::Asset::make(source)->tracks(media::MediaType::Audio).at(0);
        EXPECT_TRUE(track->insertTimeRange(sound->timeRange(), sound, composition->duration()));
    }
    return composition;
}

} // namespace

TEST(ErrorCodes, EachExportFailureHasACodeOfItsOwn) {
    TestSandbox folder;
    auto m4a = folder.url("sound.m4a");
    auto wav = folder.url("sound.wav");
    // The same half-second tone as AAC and as WAV, so joining them mixes two codecs for the
    // CodecsDiffer case.
    ASSERT_TRUE(
        lumora::testing::writeM4a(m4a, 44100, lumora::testing::makeTone(1, 44100, 0.5, 440)));
    ASSERT_TRUE(
        lumora::testing::writeWav(wav, 44100, lumora::testing::makeTone(1, 44100, 0.5, 440)));
    // A clip whose sound is its second track, then replaced by a file with
    // one track only.
    auto clip = folder.url("clip.mov");
    // Order matters: the composition must take the clip's sound track before the clip is
    // overwritten, so that at export time it refers to a track the file no longer has.
    lumora::testing::VideoFixture fixture;
    fixture.frameTimes = lumora::testing::regularTimes(5, 1, 10);
    fixture.withTone = true;
    ASSERT_EQ(lumora::testing::writeVideo(clip, fixture), std::nullopt);
    auto soundOfClip = joinedSound({clip});
    std::filesystem::copy_file(wav.path(), clip.path(),
                               std::filesystem::copy_options::overwrite_existing);
    auto taken = folder.url("taken.m4a");
    // A one-byte file already occupies this output path, which must give FileExists.
    ASSERT_TRUE(lumora::testing::writeBytes(taken, "x"));

    struct Case {
        std::string name;
        std::shared_ptr<media::Composition> composition;
        foundation::Url output;
        ExportError code;
    };
    // Passthrough for every case, since joining AAC and WAV without re-encoding is what produces
    // CodecsDiffer.
    const auto passthrough = media::ExportSession::Preset::Passthrough;
    const std::vector<Case> cases = {
        {"the output exists", joinedSound({m4a}), taken, ExportError::FileExists},
        {"nothing to export", media::Composition::make(), folder.url("a.m4a"),
         ExportError::NothingToExport},
        {"the source track is gone", soundOfClip, folder.url("b.m4a"), ExportError::SourceGone},
        {"two codecs joined unchanged", joinedSound({m4a, wav}), folder.url("c.m4a"),
         ExportError::CodecsDiffer},
    };
    // The codes of the failures of the file's own steps and of memory.
    std::set<int> namedCodes = {int(ExportError::Start), int(ExportError::Write),
                                int(ExportError::Finish), int(ExportError::OutOfMemory)};
    // insert().second is false when the code is already present, so a case fails if it repeats an
    // earlier case's code or one of the four seeded codes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = exportFailure(c.composition, passthrough, c.output);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, "media.export");
        EXPECT_EQ(error->code, int(c.code)) << error->description();
        EXPECT_TRUE(namedCodes.insert(error->code).second)
            << "code " << error->code << " already names another failure";
    }
}

TEST(ErrorCodes, EachInputFailureHasACodeOfItsOwn) {
    TestSandbox folder;
    auto loop = folder.url("loop.mov");
    // A link named loop.mov that points to itself, so resolving it never reaches a file; this must
    // give Unreachable, not Missing.
    std::filesystem::create_symlink(loop.path(), loop.path());
    struct Case {
        std::string name;
        foundation::Url url;
        media::InputError code;
    };
    const std::vector<Case> cases = {
        {"not a file URL", *foundation::Url::parse("https://example.com/clip.mov"),
         media::InputError::NotAFileUrl},
        {"a link to itself", loop, media::InputError::Unreachable},
        {"no such file", folder.url("missing.mov"), media::InputError::Missing},
    };
    std::set<int> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Asset::make still returns an asset for a bad URL; the failure is read from its error().
        auto error = media::Asset::make(c.url)->error();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, "media.input");
        EXPECT_EQ(error->code, int(c.code)) << error->description();
        EXPECT_TRUE(seen.insert(error->code).second) << "code " << error->code << " twice";
    }
}

TEST(ErrorCodes, SongDetailsTellNoSoundFromSoundNobodyCanDecode) {
    TestSandbox folder;
    auto silentClip = folder.url("silent.mov");
    lumora::testing::VideoFixture fixture;
    fixture.frameTimes = lumora::testing::regularTimes(2, 1, 10);
    ASSERT_EQ(lumora::testing::writeVideo(silentClip, fixture), std::nullopt);
    auto undecodable = folder.url("undecodable.wav");
    ASSERT_TRUE(lumora::testing::writeUndecodableWav(undecodable, 44100, 0.5));

    // The silent clip has pictures but no sound track, because withTone is left unset, while the
    // WAV has sound that cannot be decoded. Both reads must fail, with different codes.
    auto noSound = media::AssetMetadata::read(silentClip);
    auto unknownSound = media::AssetMetadata::read(undecodable);
    ASSERT_FALSE(noSound);
    ASSERT_FALSE(unknownSound);
    EXPECT_EQ(noSound.error().code, int(media::AudioError::NoAudio));
    EXPECT_EQ(unknownSound.error().code, int(media::AudioError::DecoderOpen));
}
