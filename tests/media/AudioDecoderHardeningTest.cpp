/*
 * Writes a one-second Theora/Vorbis Ogg clip with the ffmpeg command-line tool, then remuxes it
 * with libavformat into a second Ogg file that has a zero-size audio packet after each real one.
 * It counts those empty packets to confirm that the muxer kept them. The test then expects both
 * files to read back as the same number of mono 16-bit frames, so the empty packets add and drop
 * no sound.
 */
#include "media/ExtAudioFile.h"
#include "testing/AudioFixtures.h"
#include "testing/TestSandbox.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace lumora;
using namespace lumora::media;
using lumora::testing::TestSandbox;
namespace fx = lumora::testing;

namespace {

// Closes a context that came from avformat_open_input; avformat_close_input needs a pointer to the
// pointer, so it is given the address of the local copy.
struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// An output context owns its avio handle only after avio_open succeeds, so pb is closed only when
// set, and then the context itself is freed.
struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        if (context && context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// A Theora/Vorbis clip from the encoders FFmpeg ships here.
bool makeOggClip(const std::string& path) {
    // -nostdin stops ffmpeg from waiting on the terminal, and -y overwrites an old file. Both
    // lavfi inputs last one second, and -shortest ends at the shorter. The path is quoted so
    // spaces in the sandbox folder survive the shell.
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y "
                          "-f lavfi -i testsrc=s=160x90:d=1:r=25 -f lavfi -i sine=f=440:d=1 "
                          "-c:v libtheora -c:a libvorbis -shortest \"" +
                          path + "\"";
    // A missing ffmpeg or a failed encode gives a nonzero status, so the caller's ASSERT stops the
    // test.
    return std::system(command.c_str()) == 0;
}

// Copies the clip and puts an empty packet after each audio packet, as some
// Ogg writers store them.
bool copyWithEmptyAudioPackets(const std::string& from, const std::string& to) {
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, from.c_str(), nullptr, nullptr) < 0)
        return false;
    // The context is wrapped only after a successful open, because a failed avformat_open_input
    // has already freed it.
    std::unique_ptr<AVFormatContext, InputCloser> input(opened);
    AVFormatContext* made = nullptr;
    // Probing fills each stream's codec parameters for the copy below. The muxer is chosen by the
    // name "ogg", not by the file's extension.
    if (avformat_find_stream_info(input.get(), nullptr) < 0 ||
        avformat_alloc_output_context2(&made, nullptr, "ogg", to.c_str()) < 0)
        return false;
    std::unique_ptr<AVFormatContext, OutputCloser> output(made);
    // Output stream i copies input stream i, so one packet->stream_index indexes both files.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar) < 0)
            return false;
        // This time base is only a request. The muxer may replace it in avformat_write_header,
        // which is why packets are rescaled to the output stream's time base after the header is
        // written.
        stream->time_base = input->streams[i]->time_base;
    }
    if (avio_open(&output->pb, to.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(output.get(), nullptr) < 0)
        return false;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVPacket, PacketFree> empty(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        bool audio =
            input->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if (audio) {
            // The empty packet is referenced before the original is rescaled, so it still holds
            // input-clock timestamps and must be rescaled on its own below.
            av_packet_ref(empty.get(), packet.get());
            // Zero size makes the packet empty. Zero duration keeps it from advancing the stream's
            // time past the real packet.
            empty->size = 0;
            empty->duration = 0;
        }
        av_packet_rescale_ts(packet.get(), input->streams[packet->stream_index]->time_base,
                             output->streams[packet->stream_index]->time_base);
        if (av_write_frame(output.get(), packet.get()) < 0)
            return false;
        if (audio) {
            av_packet_rescale_ts(empty.get(), input->streams[empty->stream_index]->time_base,
                                 output->streams[empty->stream_index]->time_base);
            if (av_write_frame(output.get(), empty.get()) < 0)
                return false;
            // Unreferencing leaves the packet blank for the next audio packet's av_packet_ref.
            av_packet_unref(empty.get());
        }
        av_packet_unref(packet.get());
    }
    // The trailer flushes the muxer. OutputCloser closes the file afterwards.
    return av_write_trailer(output.get()) == 0;
}

// How many empty audio packets a reader meets in the file.
int emptyAudioPackets(const std::string& path) {
    AVFormatContext* opened = nullptr;
    // -1 tells an unopenable file apart from one with no empty packets.
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    std::unique_ptr<AVFormatContext, InputCloser> input(opened);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    int count = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // The bool adds 1 only for a zero-size packet on an audio stream.
        count += packet->size == 0 &&
                 input->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        av_packet_unref(packet.get());
    }
    return count;
}

} // namespace

TEST(AudioDecoderHardening, EmptyVorbisPacketsOfAnOggClipAreSkipped) {
    TestSandbox folder;
    auto plain = folder.url("plain.ogv");
    auto withEmpty = folder.url("empty-packets.ogv");
    ASSERT_TRUE(makeOggClip(plain.path()));
    ASSERT_TRUE(copyWithEmptyAudioPackets(plain.path(), withEmpty.path()));
    // More than ten shows that the muxer and the demuxer both kept the inserted packets, so the
    // test below really feeds empty packets to the decoder.
    ASSERT_GT(emptyAudioPackets(withEmpty.path()), 10);

    int64_t frames = fx::framesReadAsMono16(withEmpty);
    // Equal counts mean that the empty packets neither added silence nor cut any sound.
    EXPECT_EQ(frames, fx::framesReadAsMono16(plain));
    // One second of sound should read as about 44100 frames; the 2048-frame margin allows for
    // codec edges.
    EXPECT_NEAR(static_cast<double>(frames), 44100.0, 2048.0);
}
