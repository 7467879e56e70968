/*
 * Checks ImageGenerator's still pictures. A portrait clip comes out as stored by default and
 * upright once the track transform is applied, with each upright pixel taken from where the matrix
 * says. Later times pick later pictures, clamped to the last one. Files without pictures, or with
 * no file at all, give errors.
 */
#include "media/ImageGenerator.h"

#include "media/Asset.h"
#include "testing/AudioFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <gtest/gtest.h>

using namespace lumora;
using gfx::AffineTransform;
using media::Time;
namespace fx = lumora::testing;

TEST(ImageGenerator, APortraitClipComesUprightAt1Over60Second) {
    fx::TestSandbox folder;
    fx::VideoFixture fixture;
    // Ten pictures, 1/10 s apart, so picture n covers n/10 s up to (n+1)/10 s.
    fixture.frameTimes = fx::regularTimes(10, 1, 10);
    // A quarter turn plus a shift of 90 maps stored (x, y) to (90 - y, x), placing the 160 by 90
    // picture into a 90 by 160 frame.
    const AffineTransform turn{0, 1, -1, 0, 90, 0};
    fixture.transform = turn;
    auto url = folder.url("portrait.mov");
    ASSERT_FALSE(fx::writeVideo(url, fixture));
    auto generator = media::ImageGenerator::make(media::Asset::make(url));

    // 1/60 s lies inside picture 0, and the stored picture keeps its 160 by 90 size.
    auto stored = generator->copyImage(Time::make(1, 60));
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_EQ(stored->pixelWidth(), 160);
    EXPECT_EQ(stored->pixelHeight(), 90);
    EXPECT_EQ(fx::readFrameIndex(stored.value()), 0);

    generator->setAppliesPreferredTrackTransform(true);
    auto upright = generator->copyImage(Time::make(1, 60));
    ASSERT_TRUE(upright) << upright.error().message;
    ASSERT_EQ(upright->pixelWidth(), 90);
    ASSERT_EQ(upright->pixelHeight(), 160);
    // Every upright pixel is the stored pixel the track matrix puts there;
    // turned the other way round they would not match. (Picture 0 is plain
    // dark: compare at picture 5, whose pattern is lopsided.)
    generator->setAppliesPreferredTrackTransform(false);
    stored = generator->copyImage(Time::make(55, 100));
    generator->setAppliesPreferredTrackTransform(true);
    upright = generator->copyImage(Time::make(55, 100));
    ASSERT_TRUE(stored && upright);
    auto inverse = turn.inverted();
    double matching = 0, turnedWrong = 0;
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 90; ++x) {
            // Maps the centre of each upright pixel back into stored coordinates through the
            // inverse matrix.
            gfx::Point s = inverse.apply(gfx::Point{x + 0.5, y + 0.5});
            int value = upright->pixel(x, y).g;
            matching += std::abs(value - stored->pixel(int(s.x), int(s.y)).g);
            // The opposite turn would sample the point reflected through the stored picture's
            // centre.
            turnedWrong += std::abs(value - stored->pixel(159 - int(s.x), 89 - int(s.y)).g);
        }
    }
    // A mean green difference under 8 per pixel means a match; over 30 per pixel for the wrong
    // turn shows the pattern really differs.
    EXPECT_LT(matching / (90 * 160), 8);
    EXPECT_GT(turnedWrong / (90 * 160), 30);

    // A later time shows a later picture; past the end, the last one.
    generator->setAppliesPreferredTrackTransform(false);
    // 0.55 s falls in picture 5 (0.5 s to 0.6 s). 30 s lies past the last picture, so picture 9 is
    // returned.
    EXPECT_EQ(fx::readFrameIndex(generator->copyImage(Time::make(55, 100)).value()), 5);
    EXPECT_EQ(fx::readFrameIndex(generator->copyImage(Time::make(30, 1)).value()), 9);
}

TEST(ImageGenerator, FilesWithoutPicturesGiveErrors) {
    fx::TestSandbox folder;
    auto song = folder.url("song.m4a");
    ASSERT_TRUE(fx::writeM4a(song, 44100, fx::makeTone(1, 44100, 0.3, 440)));
    auto junk = folder.url("junk.mov");
    ASSERT_TRUE(fx::writeBytes(junk, "not a movie"));
    // Covers audio only, bytes that are not a movie, and a file that does not exist.
    for (const auto& url : {song, junk, folder.url("missing.mov")}) {
        auto image =
            media::ImageGenerator::make(media::Asset::make(url))->copyImage(Time::make(1, 60));
        EXPECT_FALSE(image) << url.path();
    }
}
