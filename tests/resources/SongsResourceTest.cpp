// Every song of the music list is resources/<title>.mp3, decodes, has a
// sane length and is audible; silence.mp3 is long enough and silent.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include "ResourcesFolder.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kSongTitles = {"A day to remember",
                                              "Acoustic breeze",
                                              "Action",
                                              "Adventure",
                                              "African",
                                              "Along the river",
                                              "Anthem",
                                              "Art Of Silence",
                                              "Better days",
                                              "Birth of a hero",
                                              "Bright",
                                              "Buddy",
                                              "Cute",
                                              "Deepblue",
                                              "Groove",
                                              "Happiness",
                                              "Heartbreaking",
                                              "Small guitar",
                                              "Smile",
                                              "Sunny",
                                              "Sweet",
                                              "Tenderness"};

struct Sound {
    int sampleRate = 0;
    int channels = 0;
    long long frames = 0;
    // Samples are scaled so that full scale is 1, whatever their integer width.
    double rms = 0;  // over every sample, full scale = 1
    double peak = 0; // largest magnitude
    // For example, 1,323,000 frames at 44100 Hz is 30 seconds. The result is 0 while no frame has
    // set a rate.
    double seconds() const { return sampleRate > 0 ? double(frames) / sampleRate : 0; }
};

struct FormatCloser {
    // FFmpeg's free functions take a pointer to the pointer, so each deleter passes the address of
    // its copy.
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFreer {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

double sampleAt(const AVFrame& frame, int channel, int index) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame.ch_layout.nb_channels;
    // In planar formats each channel has its own plane indexed by sample. Packed formats
    // interleave channels in plane 0: stereo sample 3 of channel 1 is at 3 * 2 + 1 = 7.
    const uint8_t* base = frame.extended_data[planar ? channel : 0];
    const int at = planar ? index : index * channels + channel;
    switch (format) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        return reinterpret_cast<const float*>(base)[at];
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
        return reinterpret_cast<const int16_t*>(base)[at] / 32768.0;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
        return reinterpret_cast<const int32_t*>(base)[at] / 2147483648.0;
    default:
        // Any other format gives NaN, which decode reports as a problem.
        return NAN;
    }
}

// Decodes the first audio stream completely. Empty message on success.
std::string decode(const fs::path& path, Sound& sound) {
    // The log level is global; from here on, only errors are printed.
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* rawFormat = nullptr;
    if (avformat_open_input(&rawFormat, path.c_str(), nullptr, nullptr) < 0)
        return "cannot open";
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return "no stream info";
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr)
        return "no audio stream";
    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec ||
        avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return "cannot open the decoder";
    }
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    double sumOfSquares = 0;
    long long samples = 0;
    std::string problem;

    auto drain = [&] {
        // Frames are taken until the decoder has none ready. Rate and channel count are
        // overwritten by each frame, so the last one's values stay.
        while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
            sound.sampleRate = frame->sample_rate;
            sound.channels = frame->ch_layout.nb_channels;
            sound.frames += frame->nb_samples;
            for (int c = 0; c < sound.channels; ++c) {
                for (int i = 0; i < frame->nb_samples; ++i) {
                    const double value = sampleAt(*frame, c, i);
                    // A NaN also spoils sumOfSquares, but the message is what the tests see.
                    if (std::isnan(value))
                        problem = "unexpected sample format";
                    sumOfSquares += value * value;
                    sound.peak = std::max(sound.peak, std::fabs(value));
                    ++samples;
                }
            }
            // Unreferencing lets the same AVFrame be filled again.
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        // Packets of other streams are dropped. A failed send is recorded and reading goes on.
        if (packet->stream_index == stream && avcodec_send_packet(codec.get(), packet.get()) < 0) {
            problem = "corrupt packet";
        }
        av_packet_unref(packet.get());
        // Draining after every packet keeps the decoder's queue of ready frames from filling.
        drain();
    }
    // A null packet starts the decoder's drain mode, so frames it still holds are returned by the
    // last drain.
    avcodec_send_packet(codec.get(), nullptr);
    drain();
    // This check guards the division below; with no samples there is no RMS.
    if (samples == 0)
        return "no samples decoded";
    sound.rms = std::sqrt(sumOfSquares / double(samples));
    // problem can be non-empty even though samples were decoded, and tests asserting "" then fail
    // showing it.
    return problem;
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    // Only letters and digits are kept, so "A day to remember" becomes "Adaytoremember".
    for (char c : info.param) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name.push_back(c);
    }
    return name;
}

class SongsResource : public ::testing::TestWithParam<std::string> {};

TEST_P(SongsResource, DecodesWithSaneLengthAndLoudness) {
    const fs::path path = resourcesFolder() / (GetParam() + ".mp3");
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    Sound sound;
    ASSERT_EQ(decode(path, sound), "");
    EXPECT_EQ(sound.sampleRate, 44100);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_GE(sound.seconds(), 30.0);
    EXPECT_LE(sound.seconds(), 90.0);
    // Audible (above -32 dBFS RMS) and not clipped flat.
    EXPECT_GT(sound.rms, 0.025);
    // The magnitude of a 16-bit -32768 is exactly 1.0, so a single sample at negative full scale
    // fails this check.
    EXPECT_LT(sound.peak, 1.0);
}

// One test per title, named by testName.
INSTANTIATE_TEST_SUITE_P(EveryTitle, SongsResource, ::testing::ValuesIn(kSongTitles), testName);

TEST(SilenceResource, LastsTenMinutesAndIsSilent) {
    const fs::path path = resourcesFolder() / "silence.mp3";
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    Sound sound;
    ASSERT_EQ(decode(path, sound), "");
    EXPECT_EQ(sound.sampleRate, 44100);
    EXPECT_EQ(sound.channels, 2);
    // 600 seconds at 44100 Hz is 26,460,000 frames.
    EXPECT_GE(sound.seconds(), 600.0);
    // A peak of exactly 0 means every decoded sample was zero.
    EXPECT_EQ(sound.peak, 0.0);
}

} // namespace
