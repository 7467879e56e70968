/*
 * Writes a time range of a file's first decodable video track to an MP4 that fits a box, with its
 * first decodable sound track when that can be read. write rejects an empty range and runs a
 * RangeJob. The job opens the track's decoder, seeking only when the range starts after zero. It
 * keeps pictures whose timestamps fall in the range. At the first such picture it creates the
 * output, filters and encoders, sized and colored from that picture. Each picture is scaled and
 * converted, turned by a filter graph to how the track shows it, and H.264-encoded, with sound
 * interleaved up to its end. finish drains everything and commits the file.
 */
#include "media/RangeExport.h"

#include "media/AacEncoder.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/AudioDecoder.h"
#include "media/ColorMatrix.h"
#include "media/ContainerFile.h"
#include "media/H264Encoder.h"
#include "media/PictureColor.h"
#include "media/PictureScaler.h"
#include "media/TrackDecoder.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace lumora::media {

using foundation::Error;
using foundation::Result;

namespace {

// The sound is written as 44.1 kHz stereo and read 4096 frames per channel at a time.
constexpr int audioRate = 44100;
constexpr int audioChannels = 2;
constexpr int audioChunk = 4096;

// Codes of the "media.trim" domain.
enum class TrimError {
    NoVideo = 1,
    NothingInRange = 2,
    Filters = 3,
    Encode = 4,
    Write = 5,
    OutOfMemory = 6
};

Error trimError(TrimError code, const std::string& what, int status = 0) {
    std::string text = what;
    // Only a negative ffmpeg status is appended, as its error text; the default 0 adds nothing.
    if (status < 0)
        text += " (" + ffmpeg::errorText(status) + ")";
    return Error{"media.trim", int(code), text};
}

std::string secondsText(Time t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", t.seconds());
    return text;
}

struct GraphDeleter {
    // Freeing the graph also frees its filters, which bufferIn_ and bufferOut_ point into.
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using Graph = std::unique_ptr<AVFilterGraph, GraphDeleter>;

bool quarterTurned(const gfx::AffineTransform& t) {
    // A quarter turn is when |b| exceeds |a|. For a = 0 and b = 1 it is one. The identity (a = 1,
    // b = 0) and a half turn (a = -1, b = 0) are not.
    return std::fabs(t.b) > std::fabs(t.a);
}

// The filters that show the stored picture as the track's matrix displays
// it: a quarter turn (either way, maybe mirrored), a half turn or a mirror.
// Where the matrix moves the picture does not matter: the output starts at
// the turned picture's corner.
std::string displayFilters(const gfx::AffineTransform& t) {
    if (quarterTurned(t)) {
        // The signs of b and c pick the transpose: b = 1 and c = -1 give transpose=clock, while b
        // = 1 and c = 1 give cclock_flip.
        if (t.b > 0)
            return t.c < 0 ? "transpose=clock," : "transpose=cclock_flip,";
        return t.c > 0 ? "transpose=cclock," : "transpose=clock_flip,";
    }
    std::string filters;
    // A half turn (a and d both negative) becomes hflip and vflip, which together turn it. The
    // identity gives an empty string.
    if (t.a < 0)
        filters += "hflip,";
    if (t.d < 0)
        filters += "vflip,";
    // Each filter ends in a comma so the caller can append the rest of the chain.
    return filters;
}

// The size a stored picture is scaled to so that, turned for showing, it
// fits the box with its aspect kept and even sides.
std::pair<int, int> scaledSize(int width, int height, const gfx::AffineTransform& shownBy,
                               int boxWidth, int boxHeight) {
    bool turned = quarterTurned(shownBy);
    // A quarter turn swaps the sides the viewer sees.
    int shownWidth = turned ? height : width, shownHeight = turned ? width : height;
    // Rounds down to even and never below 2, since 4:2:0 pictures need even sides.
    auto even = [](int64_t side) { return int(std::max<int64_t>(2, side / 2 * 2)); };
    // Each side is the box side scaled by the shown aspect, capped by the box. A 1920x1080 picture
    // in a 640x640 box gives w = min(1138, 640) = 640 and h = min(360, 640) = 360. Turned a
    // quarter, it gives w = 360 and h = 640, returned as 640x360.
    int w = even(std::min<int64_t>(av_rescale(boxHeight, shownWidth, shownHeight), boxWidth));
    int h = even(std::min<int64_t>(av_rescale(boxWidth, shownHeight, shownWidth), boxHeight));
    // Swapped back to the stored orientation; the filters turn it afterwards.
    return turned ? std::pair{h, w} : std::pair{w, h};
}

// Decoder, scaler and encoder run side by side, each on a few threads of
// its own: more only add hand-overs and memory.
int stageThreads(int most) {
    // Half the hardware threads, between 1 and most; an unknown count of 0 gives 1.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, most);
}

// One export: the video track's decoder, the sound's, the filters and
// encoders, and the output, which is made only once a picture is in range.
class RangeJob {
public:
    explicit RangeJob(const RangeExportSettings& settings) : settings_(settings) {}

    Result<void> run() {
        if (auto opened = openSource(); !opened)
            return opened;
        if (auto copied = copyPictures(); !copied)
            return copied;
        // No picture fell in the range, so no output was ever created.
        if (!output_)
            return nothingInRange();
        return finish();
    }

private:
    Result<void> openSource() {
        asset_ = Asset::make(settings_.source);
        if (auto failed = asset_->error())
            return *failed;
        for (const auto& track : asset_->tracks(MediaType::Video))
            if (track->isDecodable()) {
                video_ = track;
                break;
            }
        if (!video_)
            return trimError(TrimError::NoVideo,
                             "\"" + settings_.source.lastPathComponent() + "\" has no video.");
        // The range is measured from the track's own start. A track starting at 0.5 s, with a
        // range start of 2 s, begins the range at 2.5 s.
        origin_ = video_->timeRange().start;
        rangeStart_ = origin_ + settings_.start;
        // A range from the first picture needs no seek: the file stands there.
        return openDecoder(Time::zero() < settings_.start);
    }

    Result<void> openDecoder(bool seek) {
        auto decoder = TrackDecoder::open(*video_, true);
        if (!decoder)
            return decoder.error();
        decoder_ = std::move(decoder.value());
        // Remembered so copyPictures knows whether reading from the top can still help.
        seeked_ = seek;
        AVRational base = decoder_->timeBase();
        // Rounded down as the decoder rounds a range, so no picture in it
        // starts before zero.
        auto ticks = [base](Time t) {
            return av_rescale_q_rnd(t.value, AVRational{1, t.timescale}, base,
                                    AVRounding(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
        };
        startTicks_ = ticks(rangeStart_);
        // An open-ended range keeps every picture to the end of the track.
        endTicks_ = settings_.end.isNumeric() ? ticks(origin_ + settings_.end) : INT64_MAX;
        if (!seek)
            return {};
        return decoder_->setRange(TimeRange::make(rangeStart_, settings_.end - settings_.start));
    }

    Result<void> copyPictures() {
        bool decodedAny = false;
        while (true) {
            auto frame = decoder_->nextFrame();
            if (!frame)
                return frame.error();
            if (!frame.value()) {
                // A seek can land where nothing decodes (a transport stream
                // with a single key frame): then read from the top.
                if (decodedAny || !seeked_)
                    return {};
                if (auto reopened = openDecoder(false); !reopened)
                    return reopened;
                continue;
            }
            decodedAny = true;
            AVFrame* picture = frame.value().get();
            int64_t pts = picture->best_effort_timestamp;
            // Pictures without a timestamp, or before the range (the seek lands at an earlier key
            // frame), are decoded but not written.
            if (pts == AV_NOPTS_VALUE || pts < startTicks_)
                continue;
            // The first picture at or past the end finishes the copy.
            if (pts >= endTicks_)
                return {};
            // The output is made at the first picture in range, since its size and colors set up
            // the filters and encoder.
            if (!output_)
                if (auto made = openOutput(*picture); !made)
                    return made;
            // The output starts at zero. With startTicks_ at 90000 in a 1/90000 base, a pts of
            // 90300 becomes 300.
            picture->pts = pts - startTicks_;
            if (auto sent = filterAndEncode(picture); !sent)
                return sent;
        }
    }

    Error nothingInRange() const {
        std::string range =
            settings_.end.isNumeric()
                ? "between " + secondsText(settings_.start) + " and " + secondsText(settings_.end)
                : "from " + secondsText(settings_.start) + " on";
        return trimError(TrimError::NothingInRange,
                         "No picture of \"" + settings_.source.lastPathComponent() +
                             "\" is shown " + range + "; its pictures run from 0.00 s to " +
                             secondsText(video_->timeRange().duration) + ".");
    }

    Result<void> openOutput(const AVFrame& first) {
        auto created = ContainerFile::create(settings_.output.path(), "mp4");
        if (!created)
            return created.error();
        output_ = std::move(created.value());
        // Read from the container and given to both encoders.
        globalHeader_ = (output_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
        if (auto filters = buildFilters(first); !filters)
            return filters;
        if (auto video = openVideoEncoder(); !video)
            return video;
        // Both streams must exist before the header is written. Sound that fails to open only
        // leaves the file silent.
        openSound();
        int status = avformat_write_header(output_.get(), nullptr);
        if (status < 0)
            return trimError(TrimError::Write,
                             "Could not start \"" + settings_.output.lastPathComponent() + "\"",
                             status);
        return {};
    }

    Result<void> buildFilters(const AVFrame& first) {
        graph_.reset(avfilter_graph_alloc());
        if (!graph_)
            return trimError(TrimError::OutOfMemory, "Out of memory for the picture filters.");
        // The scaler splits each picture into bands, one per thread.
        graph_->nb_threads = stageThreads(2);
        AVRational base = decoder_->timeBase();
        // The pictures come in already scaled to the box (see scaled()).
        matrix_ = PictureColor::of(first).sdrMatrix();
        std::tie(scaledWidth_, scaledHeight_) =
            scaledSize(first.width, first.height, video_->preferredTransform(), settings_.boxWidth,
                       settings_.boxHeight);
        char source[256];
        // The buffer source expects the already scaled 4:2:0 pictures at square pixels, so the
        // graph only turns them.
        std::snprintf(source, sizeof source,
                      "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1", scaledWidth_,
                      scaledHeight_, int(AV_PIX_FMT_YUV420P), base.num, base.den);
        int status = avfilter_graph_create_filter(&bufferIn_, avfilter_get_by_name("buffer"), "in",
                                                  source, nullptr, graph_.get());
        if (status >= 0)
            status = avfilter_graph_create_filter(&bufferOut_, avfilter_get_by_name("buffersink"),
                                                  "out", nullptr, nullptr, graph_.get());
        if (status < 0)
            return trimError(TrimError::Filters, "Could not set up the picture filters", status);
        std::string chain =
            displayFilters(video_->preferredTransform()) + "setsar=1,format=yuv420p";
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (outputs && inputs) {
            // "in" names the buffer source's output and "out" the sink's input, the labels the
            // chain is parsed between.
            outputs->name = av_strdup("in");
            outputs->filter_ctx = bufferIn_;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = bufferOut_;
            status =
                avfilter_graph_parse_ptr(graph_.get(), chain.c_str(), &inputs, &outputs, nullptr);
        } else {
            status = AVERROR(ENOMEM);
        }
        // Freed on every path, including when either list failed to allocate.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (status >= 0)
            status = avfilter_graph_config(graph_.get(), nullptr);
        if (status < 0)
            return trimError(TrimError::Filters, "Could not set up the picture filters", status);
        return {};
    }

    Result<void> openVideoEncoder() {
        // A trim is a quick preview-sized copy: speed over size.
        H264EncoderSettings settings;
        // Read from the configured sink, so the encoder gets the turned size.
        settings.width = av_buffersink_get_w(bufferOut_);
        settings.height = av_buffersink_get_h(bufferOut_);
        settings.timeBase = decoder_->timeBase();
        // With no nominal rate reported, no frame rate is set, and packets then get no length
        // filled in later.
        if (float rate = video_->nominalFrameRate(); rate > 0)
            settings.frameRate = av_d2q(rate, 100000);
        settings.sampleAspectRatio = AVRational{1, 1};
        // The pictures are SDR in video range, in the source's matrix (see
        // scaled()).
        settings.colorRange = AVCOL_RANGE_MPEG;
        if (auto described = describeColor(settings, *matrix_); !described)
            return described;
        // Constant quality 20 at the superfast preset.
        settings.constantQuality = 20;
        settings.preset = "superfast";
        settings.threads = stageThreads(4);
        settings.globalHeader = globalHeader_;
        auto opened = openH264Encoder(settings);
        if (!opened)
            return opened.error();
        videoEncoder_ = std::move(opened.value());
        videoOut_ = avformat_new_stream(output_.get(), nullptr);
        if (!videoOut_)
            return trimError(TrimError::OutOfMemory, "Out of memory for the video track.");
        // The muxer may change the stream's time base when the header is written, which is why
        // packets are rescaled before writing.
        videoOut_->time_base = videoEncoder_->time_base;
        avcodec_parameters_from_context(videoOut_->codecpar, videoEncoder_.get());
        return {};
    }

    // Sound that cannot be read is left out; the pictures go on.
    void openSound() {
        auto tracks = asset_->tracks(MediaType::Audio);
        auto track = std::find_if(tracks.begin(), tracks.end(),
                                  [](const auto& t) { return t->isDecodable(); });
        if (track == tracks.end())
            return;
        auto decoder = AudioDecoder::open(settings_.source, (*track)->streamIndex());
        if (!decoder)
            return;
        double length = (settings_.end - settings_.start).seconds();
        if (!decoder.value()->setOutput(AudioDecoder::SampleKind::FloatPlanar, audioRate,
                                        audioChannels) ||
            !decoder.value()->limitTo(rangeStart_.seconds(), length))
            return;
        auto encoder = AacEncoder::make(audioChannels, audioRate, globalHeader_);
        if (!encoder)
            return;
        AVStream* stream = avformat_new_stream(output_.get(), nullptr);
        if (!stream ||
            avcodec_parameters_from_context(stream->codecpar, encoder.value()->context()) < 0)
            return;
        stream->time_base = AVRational{1, audioRate};
        soundIn_ = std::move(decoder.value());
        soundOut_ = std::move(encoder.value());
        audioOut_ = stream;
        // One float buffer per channel, one chunk long, for planar reads.
        planes_.assign(audioChannels, std::vector<float>(audioChunk));
    }

    // A decoded picture as SDR video range 4:2:0 at the scaled size in the
    // source's matrix, through the media layer's one picture conversion.
    Result<ffmpeg::Frame> scaled(const AVFrame& decoded) {
        ffmpeg::Frame out = ffmpeg::makeFrame();
        if (!out)
            return trimError(TrimError::OutOfMemory, "Out of memory for the pictures.");
        out->format = AV_PIX_FMT_YUV420P;
        out->width = scaledWidth_;
        out->height = scaledHeight_;
        out->color_range = AVCOL_RANGE_MPEG;
        // Carries the already shifted timestamp through the conversion.
        out->pts = decoded.pts;
        if (av_frame_get_buffer(out.get(), 0) < 0)
            return trimError(TrimError::OutOfMemory, "Out of memory for the pictures.");
        auto setup = PictureScaler::forDecoded(decoded,
                                               {.width = scaledWidth_,
                                                .height = scaledHeight_,
                                                .format = AV_PIX_FMT_YUV420P,
                                                .fullRange = false,
                                                .matrix = *matrix_},
                                               SWS_BILINEAR, stageThreads(2));
        // The same scaler is reused for every picture.
        if (!scaler_.scale(setup, PictureScaler::Input::of(decoded),
                           PictureScaler::Output::of(*out)))
            return trimError(TrimError::Filters, "Could not convert the picture");
        return out;
    }

    Result<void> filterAndEncode(AVFrame* frame) {
        auto picture = scaled(*frame);
        if (!picture)
            return picture.error();
        int status = av_buffersrc_add_frame(bufferIn_, picture.value().get());
        if (status < 0)
            return trimError(TrimError::Filters, "Could not turn the picture", status);
        return encodeFiltered();
    }

    Result<void> encodeFiltered() {
        ffmpeg::Frame shaped = ffmpeg::makeFrame();
        // Takes every picture the graph has ready; the loop ends when it has no more for now or at
        // its end.
        while (av_buffersink_get_frame(bufferOut_, shaped.get()) >= 0) {
            // Cleared so the encoder chooses picture types itself instead of following the
            // decoder's.
            shaped->pict_type = AV_PICTURE_TYPE_NONE;
            auto sent = encodePicture(shaped.get());
            av_frame_unref(shaped.get());
            if (!sent)
                return sent;
        }
        return {};
    }

    Result<void> encodePicture(const AVFrame* frame) {
        int status = avcodec_send_frame(videoEncoder_.get(), frame);
        // End-of-stream from an encoder already flushed still lets its remaining packets be
        // received.
        if (status < 0 && status != AVERROR_EOF)
            return trimError(TrimError::Encode, "Could not encode the video", status);
        ffmpeg::Packet packet = ffmpeg::makePacket();
        AVCodecContext* encoder = videoEncoder_.get();
        while (avcodec_receive_packet(encoder, packet.get()) >= 0) {
            // The last picture needs a length too, or the file ends without it.
            if (packet->duration == 0 && encoder->framerate.num > 0)
                packet->duration =
                    av_rescale_q(1, av_inv_q(encoder->framerate), encoder->time_base);
            // The picture's end in seconds, taken before the packet is rescaled to the stream.
            double shownUntil = (packet->pts + packet->duration) * av_q2d(encoder->time_base);
            av_packet_rescale_ts(packet.get(), encoder->time_base, videoOut_->time_base);
            if (auto written = writePacket(packet.get(), videoOut_); !written)
                return written;
            // Sound goes in beside the pictures, so the muxer holds little back.
            if (auto heard = encodeSoundUntil(shownUntil); !heard)
                return heard;
        }
        return {};
    }

    Result<void> encodeSoundUntil(double seconds) {
        // Sound is read until it covers the picture's end. A picture ending at 1.0 s reads eleven
        // full chunks, 45056 frames, passing 44100.
        while (soundIn_ && double(soundWritten_) / audioRate < seconds) {
            std::vector<uint8_t*> data;
            for (auto& plane : planes_)
                data.push_back(reinterpret_cast<uint8_t*>(plane.data()));
            auto read = soundIn_->read(data.data(), audioChunk);
            // An empty read is the end of the range the decoder was limited to.
            if (!read || read.value() == 0) {
                soundIn_.reset(); // unreadable sound ends the sound, not the export
                break;
            }
            std::vector<const float*> samples;
            for (auto& plane : planes_)
                samples.push_back(plane.data());
            soundWritten_ += read.value();
            if (auto pushed = soundOut_->push(samples.data(), read.value(), soundSink()); !pushed)
                return pushed;
        }
        return {};
    }

    AacEncoder::PacketSink soundSink() {
        return [this](AVPacket* packet) -> Result<void> {
            // The AAC packets come in 1/audioRate and are rescaled to the stream's base.
            av_packet_rescale_ts(packet, AVRational{1, audioRate}, audioOut_->time_base);
            return writePacket(packet, audioOut_);
        };
    }

    Result<void> writePacket(AVPacket* packet, AVStream* stream) {
        packet->stream_index = stream->index;
        // Interleaved writing orders packets by time across the video and sound streams.
        int status = av_interleaved_write_frame(output_.get(), packet);
        if (status < 0)
            return trimError(TrimError::Write,
                             "Could not write \"" + settings_.output.lastPathComponent() + "\"",
                             status);
        return {};
    }

    Result<void> finish() {
        // A null frame ends the graph's input; encodeFiltered then takes what it held back, and a
        // null picture flushes the encoder.
        int status = av_buffersrc_add_frame(bufferIn_, nullptr);
        if (status < 0)
            return trimError(TrimError::Filters, "Could not finish the pictures", status);
        if (auto rest = encodeFiltered(); !rest)
            return rest;
        if (auto drained = encodePicture(nullptr); !drained)
            return drained;
        if (soundOut_) {
            // Infinity reads whatever sound is left in the range before the encoder is flushed.
            if (auto rest = encodeSoundUntil(INFINITY); !rest)
                return rest;
            if (auto drained = soundOut_->finish(soundSink()); !drained)
                return drained;
        }
        status = av_write_trailer(output_.get());
        if (status < 0)
            return trimError(TrimError::Write,
                             "Could not finish \"" + settings_.output.lastPathComponent() + "\"",
                             status);
        // The file is committed only after its trailer is written.
        return output_.commit();
    }

    // Held by reference: write keeps the settings alive for as long as the job runs.
    const RangeExportSettings& settings_;
    std::shared_ptr<Asset> asset_;
    std::shared_ptr<AssetTrack> video_;
    std::unique_ptr<TrackDecoder> decoder_;
    Time origin_ = Time::zero();
    Time rangeStart_ = Time::zero();
    int64_t startTicks_ = 0; // the range, in the video stream's time base
    int64_t endTicks_ = INT64_MAX;
    bool seeked_ = false;
    ContainerFile output_;
    bool globalHeader_ = false;
    Graph graph_;
    PictureScaler scaler_;
    int scaledWidth_ = 0; // the pictures' size before they are turned
    int scaledHeight_ = 0;
    // What the pictures keep once scaled: the source's matrix (BT.709 for
    // HDR ones, which become SDR).
    std::optional<ColorMatrix> matrix_;
    AVFilterContext* bufferIn_ = nullptr;
    AVFilterContext* bufferOut_ = nullptr;
    ffmpeg::CodecContext videoEncoder_;
    AVStream* videoOut_ = nullptr;
    std::unique_ptr<AudioDecoder> soundIn_;
    std::unique_ptr<AacEncoder> soundOut_;
    AVStream* audioOut_ = nullptr;
    std::vector<std::vector<float>> planes_;
    int64_t soundWritten_ = 0;
};

} // namespace

Result<void> RangeExport::write(const RangeExportSettings& settings) {
    // A start that is not before the end is rejected before anything is opened.
    if (!(settings.start < settings.end))
        return trimError(TrimError::NothingInRange, "The selection is empty.");
    RangeJob job(settings);
    return job.run();
}

} // namespace lumora::media
