/*
 * Generates HEVC test clips in HDR or SDR coding and checks decoded pictures against the picture
 * they were made from. The BGRA source from hdrSourcePicture passes through a Converter, an FFmpeg
 * filter graph running zscale and then a 10-bit 4:2:0 format step. It then goes into a libx265
 * encoder opened with the coding's colour tags, whose packets are muxed into MPEG-4. writeHdrClip
 * keeps this order: converter, output context, encoder, stream, file header, frames, flush,
 * trailer. toneStats and the spots from hdrSourcePatches give the measures that
 * expectShowsHdrSource compares.
 */
#include "testing/HdrFixtures.h"

#include "testing/DecodedPictures.h"
#include "testing/MediaFixtures.h"
#include "testing/TestPictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace lumora::testing {

namespace {

// Colours are listed as r, g, b; hdrSourcePicture stores them as B, G, R, A bytes.
struct Bgr {
    uint8_t r, g, b;
};

// The upper half: bars of 75 % colours, one of full white and one of skin;
// the lower half: a grey ramp on the left, sky, orange and foliage on the
// right.
constexpr Bgr bars[] = {{255, 255, 255}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                        {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {224, 172, 105}};
constexpr Bgr patches[] = {{110, 160, 220}, {230, 120, 40}, {30, 90, 40}};
// bars[0], full white, becomes the first spot hdrSourcePatches returns, the one
// expectShowsHdrSource skips.
constexpr int barCount = int(std::size(bars));
constexpr int patchCount = int(std::size(patches));

// Upper half: 8 bars, so at width 160 each bar is 20 pixels wide and x = 100 falls in bar 5. Lower
// left: a ramp where x = 79 of 160 reaches 255. Lower right: x = 120 gives 40*3/80, patch 1. The
// min calls keep rounding from stepping past the last entry.
Bgr sourceColor(int x, int y, int width, int height) {
    if (y < height / 2)
        return bars[std::min(x * barCount / width, barCount - 1)];
    if (x < width / 2) {
        auto v = uint8_t(x * 255 / std::max(1, width / 2 - 1));
        return {v, v, v};
    }
    return patches[std::min((x - width / 2) * patchCount / (width - width / 2), patchCount - 1)];
}

// Turns FFmpeg's free functions, which take a pointer to the pointer, into a unique_ptr deleter.
// The deleter gets the pointer by value, so the nulling they do touches only the copy.
template <class T, void (*Free)(T**)> struct Freeing {
    void operator()(T* p) const { Free(&p); }
};
using Graph = std::unique_ptr<AVFilterGraph, Freeing<AVFilterGraph, avfilter_graph_free>>;
using Codec = std::unique_ptr<AVCodecContext, Freeing<AVCodecContext, avcodec_free_context>>;
using Frame = std::unique_ptr<AVFrame, Freeing<AVFrame, av_frame_free>>;
using Packet = std::unique_ptr<AVPacket, Freeing<AVPacket, av_packet_free>>;

// Closes the file only when avio_open has set pb, then frees the context; unique_ptr calls this
// only for a non-null context.
struct OutputDeleter {
    void operator()(AVFormatContext* c) const {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputDeleter>;

// zscale's options for the conversion, plus the tags the encoder writes to match them.
struct Coding {
    const char* zscale;
    AVColorPrimaries primaries;
    AVColorTransferCharacteristic transfer;
    AVColorSpace matrix;
};

// Both HDR chains read the source as full-range BT.709 and write limited range in BT.2020, with
// SDR white at 203 via npl. The SDR chain keeps BT.709 and changes only the range. Sdr breaks out
// to the shared return.
Coding codingOf(HdrCoding coding) {
    switch (coding) {
    case HdrCoding::Hlg:
        return {"zscale=tin=709:pin=709:rin=full:t=arib-std-b67:p=2020:m=2020_ncl:r=tv:npl=203",
                AVCOL_PRI_BT2020, AVCOL_TRC_ARIB_STD_B67, AVCOL_SPC_BT2020_NCL};
    case HdrCoding::Pq:
        return {"zscale=tin=709:pin=709:rin=full:t=smpte2084:p=2020:m=2020_ncl:r=tv:npl=203",
                AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, AVCOL_SPC_BT2020_NCL};
    case HdrCoding::Sdr:
        break;
    }
    return {"zscale=tin=709:pin=709:rin=full:t=709:p=709:m=709:r=tv", AVCOL_PRI_BT709,
            AVCOL_TRC_BT709, AVCOL_SPC_BT709};
}

// The source picture through zscale into 10-bit 4:2:0 of the coding.
class Converter {
public:
    // Builds buffer source, then the chain, then buffersink. It replaces any earlier graph and
    // must run before convert.
    std::optional<std::string> open(const HdrClip& clip, const Coding& coding) {
        graph_.reset(avfilter_graph_alloc());
        char args[128];
        // The source takes BGRA at the clip's size with a 1/30 time base; pix_fmt is passed as the
        // enum's number.
        std::snprintf(args, sizeof args,
                      "video_size=%dx%d:pix_fmt=%d:time_base=1/30:pixel_aspect=1/1", clip.width,
                      clip.height, int(AV_PIX_FMT_BGRA));
        if (!graph_ ||
            avfilter_graph_create_filter(&in_, avfilter_get_by_name("buffer"), "in", args, nullptr,
                                         graph_.get()) < 0 ||
            avfilter_graph_create_filter(&out_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                         nullptr, graph_.get()) < 0)
            return "could not make the filter graph";
        std::string chain = std::string(coding.zscale) + ",format=yuv420p10le";
        // `outputs` describes the "in" source the chain starts from, and `inputs` the "out" sink
        // it ends at. Status starts as ENOMEM so a failed allocation fails the open.
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        int status = AVERROR(ENOMEM);
        if (outputs && inputs) {
            outputs->name = av_strdup("in");
            outputs->filter_ctx = in_;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = out_;
            status =
                avfilter_graph_parse_ptr(graph_.get(), chain.c_str(), &inputs, &outputs, nullptr);
        }
        // Both lists are freed whether or not parsing ran.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        // Configuring links the filters and settles formats; a failure here reports the whole
        // chain.
        if (status < 0 || avfilter_graph_config(graph_.get(), nullptr) < 0)
            return "could not set up zscale (" + chain + ")";
        return std::nullopt;
    }

    // Copies the picture into a new BGRA frame, pushes it into the graph and pulls the converted
    // frame straight back. Returns nullptr when any step fails.
    Frame convert(const media::PixelBuffer& picture) {
        Frame frame(av_frame_alloc());
        frame->format = AV_PIX_FMT_BGRA;
        frame->width = picture.width();
        frame->height = picture.height();
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return nullptr;
        // Copied row by row because FFmpeg's linesize and the buffer's bytesPerRow may differ;
        // only width*4 bytes of each row are pixels.
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(frame->data[0] + y * frame->linesize[0],
                        picture.planeData(0) + y * picture.bytesPerRow(0),
                        size_t(picture.width()) * 4);
        Frame converted(av_frame_alloc());
        // The converted frame is asked for right after the push; if the sink has none yet, the
        // call fails and so does the conversion.
        if (av_buffersrc_add_frame(in_, frame.get()) < 0 ||
            av_buffersink_get_frame(out_, converted.get()) < 0)
            return nullptr;
        return converted;
    }

private:
    Graph graph_;
    AVFilterContext* in_ = nullptr;
    AVFilterContext* out_ = nullptr;
};

// Returns nullptr when the linked FFmpeg has no libx265 or the encoder will not open.
Codec openEncoder(const HdrClip& clip, const Coding& coding, bool globalHeader) {
    const AVCodec* x265 = avcodec_find_encoder_by_name("libx265");
    Codec encoder(x265 ? avcodec_alloc_context3(x265) : nullptr);
    if (!encoder)
        return nullptr;
    encoder->width = clip.width;
    encoder->height = clip.height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P10LE;
    encoder->time_base = AVRational{1, 30};
    encoder->framerate = AVRational{30, 1};
    // Limited range, matching the r=tv output of the zscale chains.
    encoder->color_range = AVCOL_RANGE_MPEG;
    encoder->color_primaries = coding.primaries;
    encoder->color_trc = coding.transfer;
    encoder->colorspace = coding.matrix;
    // When the container asks for a global header, the codec's parameter sets go into its
    // extradata.
    if (globalHeader)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(encoder->priv_data, "preset", "ultrafast", 0);
    // Lossless, so what a test sees comes from the conversion alone.
    av_opt_set(encoder->priv_data, "x265-params", "log-level=error:lossless=1", 0);
    if (avcodec_open2(encoder.get(), x265, nullptr) < 0)
        return nullptr;
    return encoder;
}

// Sends a picture (nullptr: the end) and writes what the encoder gives back.
bool encodeAndWrite(AVCodecContext& encoder, AVFrame* picture, AVFormatContext& output,
                    AVStream& stream) {
    // A null picture starts draining, after which the encoder gives up every packet it still
    // holds.
    if (avcodec_send_frame(&encoder, picture) < 0)
        return false;
    Packet packet(av_packet_alloc());
    // Takes every packet ready now. The loop stops when the encoder needs more input or has been
    // fully flushed.
    while (avcodec_receive_packet(&encoder, packet.get()) == 0) {
        packet->duration = 1; // one picture time, the last one too
        // Rescales from the encoder's 1/30 to the stream's time base, which the muxer may have
        // changed when writing the header. With a base of 1/15360, a duration of 1 becomes 512.
        av_packet_rescale_ts(packet.get(), encoder.time_base, stream.time_base);
        packet->stream_index = stream.index;
        if (av_interleaved_write_frame(&output, packet.get()) < 0)
            return false;
    }
    return true;
}

} // namespace

// The same picture for any frame, with every pixel opaque.
std::shared_ptr<media::PixelBuffer> hdrSourcePicture(int width, int height) {
    auto picture = media::PixelBuffer::make(width, height, media::PixelFormat::BGRA);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = picture->planeData(0) + size_t(y) * picture->bytesPerRow(0);
        for (int x = 0; x < width; ++x) {
            Bgr c = sourceColor(x, y, width, height);
            row[4 * x] = c.b;
            row[4 * x + 1] = c.g;
            row[4 * x + 2] = c.r;
            row[4 * x + 3] = 255;
        }
    }
    return picture;
}

// Bar centres lie along height/4 and patch centres along 3*height/4. At 160x90 the bars sit at x =
// 10, 30, …, 150 with y = 22, and the patches at x = 93, 120, 146 with y = 67.
std::vector<PatchSpot> hdrSourcePatches(int width, int height) {
    std::vector<PatchSpot> spots;
    for (int i = 0; i < barCount; ++i)
        spots.push_back({(2 * i + 1) * width / (2 * barCount), height / 4});
    // The right half's width: 80 of 160, or 81 of 161.
    int half = width - width / 2;
    for (int i = 0; i < patchCount; ++i)
        spots.push_back({width / 2 + (2 * i + 1) * half / (2 * patchCount), 3 * height / 4});
    return spots;
}

std::optional<std::string> writeHdrClip(const foundation::Url& url, const HdrClip& clip) {
    Coding coding = codingOf(clip.coding);
    Converter converter;
    if (auto failed = converter.open(clip, coding))
        return failed;
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mp4", url.path().c_str()) < 0)
        return "could not make the MPEG-4 output";
    // From here on, the unique_ptr closes the file and frees the context on every return.
    Output output(raw);
    // The encoder needs the muxer's global header flag, so it is opened only after the output
    // context exists.
    Codec encoder = openEncoder(clip, coding, output->oformat->flags & AVFMT_GLOBALHEADER);
    if (!encoder)
        return "could not open libx265";
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0)
        return "could not add the video stream";
    stream->time_base = encoder->time_base;
    if (avio_open(&output->pb, url.path().c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(output.get(), nullptr) < 0)
        return "could not start " + url.path();
    auto source = hdrSourcePicture(clip.width, clip.height);
    // Each frame converts the same source again, so every frame is identical; pts runs 0, 1, 2 in
    // steps of 1/30 s.
    for (int i = 0; i < clip.frames; ++i) {
        Frame picture = converter.convert(*source);
        if (!picture)
            return "zscale gave no picture";
        picture->pts = i;
        // Clearing the frame type leaves the choice of picture type to the encoder.
        picture->pict_type = AV_PICTURE_TYPE_NONE;
        if (!encodeAndWrite(*encoder, picture.get(), *output, *stream))
            return "could not encode picture " + std::to_string(i);
    }
    // The null picture flushes the last packets before the trailer finishes the file.
    if (!encodeAndWrite(*encoder, nullptr, *output, *stream) || av_write_trailer(output.get()) < 0)
        return "could not finish " + url.path();
    return std::nullopt;
}

ToneStats toneStats(const media::PixelBuffer& bgra) {
    double saturation = 0, brightness = 0;
    for (int y = 0; y < bgra.height(); ++y) {
        const uint8_t* row = bgra.planeData(0) + size_t(y) * bgra.bytesPerRow(0);
        for (int x = 0; x < bgra.width(); ++x) {
            double b = row[4 * x] / 255.0, g = row[4 * x + 1] / 255.0, r = row[4 * x + 2] / 255.0;
            double high = std::max({r, g, b}), low = std::min({r, g, b});
            saturation += high > 0 ? (high - low) / high : 0;
            brightness += 0.2126 * r + 0.7152 * g + 0.0722 * b;
        }
    }
    // At least 1, so an empty picture gives zeros instead of a division by zero.
    double count = std::max(1.0, double(bgra.width()) * bgra.height());
    return {saturation / count, brightness / count};
}

// Copies the image into an opaque BGRA buffer, so both overloads measure the same way.
ToneStats toneStats(const gfx::Image& picture) {
    auto bgra = media::PixelBuffer::make(picture.pixelWidth(), picture.pixelHeight(),
                                         media::PixelFormat::BGRA);
    for (int y = 0; y < picture.pixelHeight(); ++y)
        for (int x = 0; x < picture.pixelWidth(); ++x) {
            gfx::Rgba8 c = picture.pixel(x, y);
            uint8_t* p = bgra->planeData(0) + size_t(y) * bgra->bytesPerRow(0) + 4 * x;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = 255;
        }
    return toneStats(*bgra);
}

// The source is built at the picture's own size, so spots and pixels line up. The mean checks are
// ratios: seen/expected must lie within 0.9–1.1 for saturation and 0.93–1.07 for brightness.
void expectShowsHdrSource(const media::PixelBuffer& bgra, const std::string& where) {
    SCOPED_TRACE(where);
    auto source = hdrSourcePicture(bgra.width(), bgra.height());
    auto expected = toneStats(*source), seen = toneStats(bgra);
    EXPECT_NEAR(seen.saturation / expected.saturation, 1.0, 0.1);
    EXPECT_NEAR(seen.brightness / expected.brightness, 1.0, 0.07);
    auto spots = hdrSourcePatches(bgra.width(), bgra.height());
    // Starts at 1 to skip spots[0], the full white bar.
    for (size_t i = 1; i < spots.size(); ++i) {
        auto [x, y] = spots[i];
        EXPECT_LE(distance(pixelAt(*source, x, y), pixelAt(bgra, x, y)), 16) << "patch " << i;
    }
}

void PrintTo(const ColorTags& tags, std::ostream* out) {
    *out << tags.primaries << "/" << tags.transfer << "/" << tags.matrix << "/" << tags.range;
}

} // namespace lumora::testing
