#include "EngineTestFolders.h"
#include "engine/SoundtrackExtraction.h"

#include <cstdlib>
#include <future>
#include <string>
#include <vector>

using namespace lumora;

namespace {

// One second of picture over sound whose times jump two hours ahead after
// its first 20 blocks, so the file claims two hours of sound it does not hold.
bool makeClipClaimingHoursOfSound(const std::string& path, const std::string& soundCodec) {
    std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=s=160x90:d=1:r=24 "
        "-f lavfi -i sine=f=440:d=1:sample_rate=44100 "
        "-filter:a \"asetpts='if(gte(N,20),PTS+2*3600*SR,PTS)'\" -c:v mpeg4 -c:a " +
        soundCodec + " \"" + path + "\"";
    return std::system(command.c_str()) == 0;
}

foundation::Result<foundation::Url> extractAndWait(const foundation::Url& video) {
    std::promise<foundation::Result<foundation::Url>> done;
    extractSoundtrack(video, [&done](foundation::Result<foundation::Url> result) {
        done.set_value(std::move(result));
    });
    return done.get_future().get();
}

} // namespace

class SoundtrackBound : public EngineTest {};

// Before, the converted sound of the second case alone was 600 MB of
// silence; two hours claimed must give no more than the sound held, a
// second to spare.
TEST_F(SoundtrackBound, AHeaderClaimingHoursOfSoundGivesOnlyTheSoundItHolds) {
    for (std::string codec : {"aac", "libmp3lame"}) {
        SCOPED_TRACE(codec);
        auto clip = scratch("hours-" + codec + ".mp4");
        ASSERT_TRUE(makeClipClaimingHoursOfSound(clip.path(), codec));

        auto result = extractAndWait(clip);

        ASSERT_TRUE(result) << result.error().description();
        auto sound = lumora::testing::decodeAudio(result.value());
        ASSERT_TRUE(sound);
        double seconds = double(sound->frameCount()) / sound->sampleRate;
        EXPECT_GT(seconds, 0.0);
        EXPECT_LT(seconds, 2.1);
    }
}
