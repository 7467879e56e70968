#include "media/Asset.h"
#include "media/AudioDecoder.h"
#include "testing/ForeignClips.h"
#include "testing/MediaFixtures.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lumora;
using media::AudioDecoder;
namespace fx = lumora::testing;

namespace {

// Mono at the source's own rate, so a lossless source reads back sample
// for sample.
std::unique_ptr<AudioDecoder> openMono(const foundation::Url& url) {
    auto opened = AudioDecoder::open(url);
    if (!opened)
        return nullptr;
    auto decoder = std::move(opened.value());
    if (!decoder->setOutput(AudioDecoder::SampleKind::FloatPlanar, decoder->sampleRate(), 1))
        return nullptr;
    return decoder;
}

// Everything the decoder delivers from here on; nothing when a read fails.
std::optional<std::vector<float>> readAll(AudioDecoder& decoder) {
    std::vector<float> samples;
    std::vector<float> chunk(1024);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(chunk.data())};
    while (true) {
        auto read = decoder.read(planes, int(chunk.size()));
        if (!read)
            return std::nullopt;
        if (read.value() == 0)
            return samples;
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + read.value());
    }
}

struct Positioning {
    std::string name;
    fx::ForeignClip clip;
    // Done to the file between opening the decoder and positioning it.
    bool emptiedAfterOpening = false;
};

void PrintTo(const Positioning& p, std::ostream* out) {
    *out << p.name;
}

class AudioDecoderPositioning : public ::testing::TestWithParam<Positioning> {};

} // namespace

// A window of the sound is the sound of that window, or an error: never
// samples from wherever a failed seek left the file.
TEST_P(AudioDecoderPositioning, AWindowHoldsItsOwnSamplesOrFails) {
    const Positioning& p = GetParam();
    auto folder = fx::scratchFolder("AudioDecoderPositioning");
    auto url = fx::foreignClipUrl(folder, p.clip);
    ASSERT_EQ(fx::writeForeignClip(url, p.clip), std::nullopt);
    auto sound = media::Asset::make(url)->tracks(media::MediaType::Audio);
    ASSERT_EQ(sound.size(), 1u);
    // Read whole, sample k lies at soundStart + k / rate on the stream's clock.
    const double soundStart = sound.front()->timeRange().start.seconds();
    auto whole = openMono(url);
    ASSERT_TRUE(whole);
    auto everything = readAll(*whole);
    ASSERT_TRUE(everything);

    auto decoder = openMono(url);
    ASSERT_TRUE(decoder);
    if (p.emptiedAfterOpening)
        std::filesystem::resize_file(url.path(), 0);
    const double start = soundStart + 1.0;
    const double length = 0.5;
    auto limited = decoder->limitTo(start, length);
    auto window = limited ? readAll(*decoder) : std::nullopt;
    if (!limited) {
        EXPECT_TRUE(p.emptiedAfterOpening) << limited.error().description();
        EXPECT_FALSE(limited.error().description().empty());
        return;
    }
    ASSERT_TRUE(window);
    const int rate = decoder->sampleRate();
    ASSERT_EQ(window->size(), size_t(length * rate));
    // A lossy decoder settles within its first frame after a seek.
    const size_t first = size_t(std::llround((start - soundStart) * rate));
    ASSERT_LE(first + window->size(), everything->size());
    for (size_t i = 1024; i < window->size(); ++i)
        ASSERT_NEAR((*window)[i], (*everything)[first + i], 0.01)
            << "sample " << i << " of the window";
}

INSTANTIATE_TEST_SUITE_P(
    Seeks, AudioDecoderPositioning,
    ::testing::Values(
        // Its index flags no sound chunk as a key frame.
        Positioning{"MjpegPcmAvi", fx::ForeignClip{fx::ForeignKind::MjpegPcmAvi, 2}},
        Positioning{"TransportStream", fx::ForeignClip{fx::ForeignKind::TransportStream, 2}},
        // Nothing is left to seek in: every seek fails.
        Positioning{"EmptiedTransportStream", fx::ForeignClip{fx::ForeignKind::TransportStream, 2},
                    true}),
    [](const auto& info) { return info.param.name; });
