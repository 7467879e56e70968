#include "media/AssetReaderTrackOutput.h"

#include "media/AssetReader.h"
#include "media/MediaInput.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace lumora::media {

namespace {

foundation::Error readError(int code, std::string message) { return {"media.reader", code, std::move(message)}; }

Time timeOf(int64_t ts, AVRational base)
{
    if (ts == AV_NOPTS_VALUE)
        return Time::invalid();
    if (base.num == 1)
        return Time::make(ts, base.den);
    return Time::make(ts * base.num, base.den);
}

// A media time in a stream's time base, rounded down.
int64_t streamTimestamp(Time t, AVRational base)
{
    if (t.isPositiveInfinity())
        return INT64_MAX;
    if (t.isNegativeInfinity() || !t.isNumeric())
        return INT64_MIN;
    return av_rescale_q_rnd(t.value, AVRational{1, t.timescale}, base, AVRounding(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
}

AVSampleFormat sampleFormatOf(const ReaderOutputSettings& s)
{
    if (s.sampleFormat == SampleFormat::Int16)
        return s.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
    return s.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
}

} // namespace

struct AssetReaderTrackOutput::Decoder {
    std::unique_ptr<MediaInput> input;
    AVStream* stream = nullptr;
    ffmpeg::CodecContext codec;
    ffmpeg::Packet packet = ffmpeg::makePacket();
    ffmpeg::Frame frame = ffmpeg::makeFrame();
    ffmpeg::Frame pending; // a decoded frame kept back while positioning
    ffmpeg::Sws sws;
    int swsWidth = 0, swsHeight = 0, swsFormat = -1, swsRange = -1, swsSpace = -1;
    ffmpeg::Swr swr;
    AudioFormat audioOut;
    int64_t nextAudioFrame = 0; // running output sample position
    bool audioClockSet = false;
    bool swrDrained = false;
    int64_t rangeStart = INT64_MIN; // stream time base
    int64_t rangeEnd = INT64_MAX;
    bool demuxerDone = false;
    bool finished = false;
    AssetReaderTrackOutput* owner = nullptr;

    // The next decoded frame in presentation order, or nothing at the end of
    // the track or on failure (failed set, the owner told).
    ffmpeg::Frame nextFrame(bool& failed);
    // What the resampler still holds once the decoder has run dry.
    std::shared_ptr<SampleBuffer> drainAudio();
};

std::shared_ptr<AssetReaderTrackOutput> AssetReaderTrackOutput::make(std::shared_ptr<AssetTrack> track,
    std::optional<ReaderOutputSettings> settings)
{
    if (!track)
        return nullptr;
    return std::make_shared<AssetReaderTrackOutput>(std::move(track), settings, nullptr);
}

AssetReaderTrackOutput::AssetReaderTrackOutput(std::shared_ptr<AssetTrack> track, std::optional<ReaderOutputSettings> settings,
    std::nullptr_t)
    : track_(std::move(track))
    , settings_(settings)
{
}

AssetReaderTrackOutput::~AssetReaderTrackOutput() = default;

bool AssetReaderTrackOutput::finished() const { return !decoder_ || decoder_->finished; }

void AssetReaderTrackOutput::fail(const foundation::Error& error)
{
    if (decoder_)
        decoder_->finished = true;
    if (reader_)
        reader_->outputFailed(error);
}

std::optional<foundation::Error> AssetReaderTrackOutput::start(AssetReader* reader, TimeRange range)
{
    reader_ = reader;
    auto asset = track_->asset();
    if (!asset)
        return readError(2, "The asset of the track is gone.");
    auto opened = MediaInput::open(asset->url().path());
    if (!opened)
        return opened.error();
    auto d = std::make_unique<Decoder>();
    d->owner = this;
    d->input = std::move(opened.value());
    AVFormatContext* context = d->input->context();
    if (track_->streamIndex() < 0 || unsigned(track_->streamIndex()) >= context->nb_streams)
        return readError(3, "The track is not in the file any more.");
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = int(i) == track_->streamIndex() ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    d->stream = context->streams[track_->streamIndex()];

    if (settings_) {
        const AVCodec* codec = avcodec_find_decoder(d->stream->codecpar->codec_id);
        if (!codec)
            return readError(4, "The " + track_->codecName() + " " + toString(track_->mediaType()) + " track cannot be decoded.");
        d->codec.reset(avcodec_alloc_context3(codec));
        if (!d->codec || avcodec_parameters_to_context(d->codec.get(), d->stream->codecpar) < 0)
            return readError(5, "Could not set up the decoder.");
        d->codec->pkt_timebase = d->stream->time_base;
        // Decoding outpaces encoding well before four threads; more only cost
        // memory (each frame thread holds its own pictures).
        unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        d->codec->thread_count = int(cores);
        d->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        int status = avcodec_open2(d->codec.get(), codec, nullptr);
        if (status < 0)
            return readError(6, "Could not open the decoder (" + ffmpeg::errorText(status) + ").");
    }
    decoder_ = std::move(d);
    if (!resetForReadingTimeRange(range))
        return reader->error().value_or(readError(7, "Could not position the track."));
    return std::nullopt;
}

bool AssetReaderTrackOutput::resetForReadingTimeRange(TimeRange range)
{
    if (!decoder_)
        return false;
    Decoder& d = *decoder_;
    bool fresh = !d.demuxerDone && d.rangeStart == INT64_MIN && d.rangeEnd == INT64_MAX && !d.pending && !d.finished
        && !d.audioClockSet;
    d.rangeStart = range.start.isNumeric() && range.start > Time::zero() ? streamTimestamp(range.start, d.stream->time_base) : INT64_MIN;
    d.rangeEnd = range.isValid() && !range.duration.isPositiveInfinity() ? streamTimestamp(range.end(), d.stream->time_base) : INT64_MAX;
    d.finished = false;
    d.audioClockSet = false;
    d.swrDrained = false;
    if (fresh && d.rangeStart == INT64_MIN)
        return true;

    // Seek to a key frame at or before the start. With reordered frames a key
    // frame's decode time can precede pictures of the group before it, so
    // step further back until the first picture is not after the start.
    int64_t streamStart = d.stream->start_time != AV_NOPTS_VALUE ? d.stream->start_time : 0;
    int64_t start = d.rangeStart == INT64_MIN ? streamStart : d.rangeStart;
    int64_t step = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 2}, d.stream->time_base));
    int64_t target = start;
    for (int attempt = 0; attempt < 16; ++attempt) {
        bool fromTheTop = target <= streamStart;
        int status = d.input->seekToKeyFrame(d.stream->index, fromTheTop ? streamStart : target);
        if (status < 0) {
            fail(readError(8, "Could not seek in the file (" + ffmpeg::errorText(status) + ")."));
            return false;
        }
        if (d.codec)
            avcodec_flush_buffers(d.codec.get());
        d.demuxerDone = false;
        d.pending.reset();
        if (!d.codec || fromTheTop)
            return true;
        // Peek at the first picture after the seek.
        bool failed = false;
        d.pending = d.nextFrame(failed);
        if (failed)
            return false;
        if (!d.pending || d.pending->best_effort_timestamp <= start)
            return true;
        target = start - step;
        step *= 2;
    }
    return true;
}

ffmpeg::Frame AssetReaderTrackOutput::Decoder::nextFrame(bool& failed)
{
    Decoder& d = *this;
    failed = false;
    while (true) {
        int status = avcodec_receive_frame(d.codec.get(), d.frame.get());
        if (status == 0) {
            ffmpeg::Frame decoded = ffmpeg::makeFrame();
            av_frame_move_ref(decoded.get(), d.frame.get());
            if (decoded->best_effort_timestamp == AV_NOPTS_VALUE)
                decoded->best_effort_timestamp = decoded->pts;
            return decoded;
        }
        if (status == AVERROR_EOF)
            return nullptr;
        if (status != AVERROR(EAGAIN)) {
            failed = true;
            owner->fail(readError(10, "Decoding failed (" + ffmpeg::errorText(status) + ")."));
            return nullptr;
        }
        if (d.demuxerDone)
            return nullptr;
        status = d.input->readPacket(d.packet.get());
        if (status == AVERROR_EOF) {
            d.demuxerDone = true;
            avcodec_send_packet(d.codec.get(), nullptr);
            continue;
        }
        if (status < 0) {
            failed = true;
            owner->fail(readError(9, "Reading the file failed (" + ffmpeg::errorText(status) + ")."));
            return nullptr;
        }
        // A damaged packet is refused by the decoder, which resynchronises
        // at the next one.
        if (d.packet->stream_index == d.stream->index)
            avcodec_send_packet(d.codec.get(), d.packet.get());
        av_packet_unref(d.packet.get());
    }
}

std::shared_ptr<SampleBuffer> AssetReaderTrackOutput::copyNextSampleBuffer()
{
    if (!decoder_ || !reader_ || decoder_->finished)
        return nullptr;
    if (reader_->status() != AssetReader::Status::Reading)
        return nullptr;
    Decoder& d = *decoder_;
    AVRational base = d.stream->time_base;

    auto endOfRange = [&]() -> std::shared_ptr<SampleBuffer> {
        d.finished = true;
        reader_->outputFinished();
        return nullptr;
    };

    if (!d.codec) {
        // Compressed samples, as stored.
        while (true) {
            int status = d.input->readPacket(d.packet.get());
            if (status == AVERROR_EOF)
                return endOfRange();
            if (status < 0) {
                fail(readError(9, "Reading the file failed (" + ffmpeg::errorText(status) + ")."));
                return nullptr;
            }
            std::unique_ptr<AVPacket, void (*)(AVPacket*)> unref(d.packet.get(), av_packet_unref);
            if (d.packet->stream_index != d.stream->index)
                continue;
            int64_t pts = d.packet->pts != AV_NOPTS_VALUE ? d.packet->pts : d.packet->dts;
            if (pts != AV_NOPTS_VALUE && (pts < d.rangeStart || pts >= d.rangeEnd))
                continue;
            std::vector<uint8_t> bytes(d.packet->data, d.packet->data + d.packet->size);
            return SampleBuffer::makeCompressed(std::move(bytes), timeOf(pts, base), timeOf(d.packet->dts, base),
                timeOf(d.packet->duration, base), (d.packet->flags & AV_PKT_FLAG_KEY) != 0);
        }
    }

    while (true) {
        ffmpeg::Frame decoded = std::move(d.pending);
        if (!decoded) {
            bool failed = false;
            decoded = d.nextFrame(failed);
            if (failed)
                return nullptr;
            if (!decoded) {
                if (auto tail = d.drainAudio())
                    return tail;
                return endOfRange();
            }
        }
        int64_t pts = decoded->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE && pts < d.rangeStart)
            continue;
        if (pts != AV_NOPTS_VALUE && pts >= d.rangeEnd)
            return endOfRange();

        if (track_->mediaType() == MediaType::Video) {
            PixelFormat format = settings_->pixelFormat;
            auto image = PixelBuffer::make(decoded->width, decoded->height, format);
            if (!image) {
                fail(readError(11, "A picture of an unusable size was decoded."));
                return nullptr;
            }
            int range = decoded->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
            int space = decoded->colorspace;
            if (!d.sws || d.swsWidth != decoded->width || d.swsHeight != decoded->height || d.swsFormat != decoded->format
                || d.swsRange != range || d.swsSpace != space) {
                AVPixelFormat target = format == PixelFormat::NV12FullRange ? AV_PIX_FMT_NV12 : AV_PIX_FMT_BGRA;
                SwsContext* sws = sws_alloc_context();
                av_opt_set_int(sws, "srcw", decoded->width, 0);
                av_opt_set_int(sws, "srch", decoded->height, 0);
                av_opt_set_int(sws, "src_format", decoded->format, 0);
                av_opt_set_int(sws, "dstw", decoded->width, 0);
                av_opt_set_int(sws, "dsth", decoded->height, 0);
                av_opt_set_int(sws, "dst_format", target, 0);
                av_opt_set_int(sws, "sws_flags", SWS_POINT, 0);
                // Ranges set before initialisation: the converters chosen for
                // same-size copies ignore a range change set afterwards.
                av_opt_set_int(sws, "src_range", range, 0);
                av_opt_set_int(sws, "dst_range", 1, 0);
                av_opt_set_int(sws, "threads", 0, 0);
                d.sws.reset(sws);
                if (sws_init_context(sws, nullptr, nullptr) < 0) {
                    d.sws.reset();
                    fail(readError(12, "Could not convert the decoded pictures."));
                    return nullptr;
                }
                int matrix = space == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : (space == AVCOL_SPC_UNSPECIFIED ? (decoded->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601) : space);
                const int* coefficients = sws_getCoefficients(matrix);
                sws_setColorspaceDetails(sws, coefficients, range, coefficients, 1, 0, 1 << 16, 1 << 16);
                d.swsWidth = decoded->width;
                d.swsHeight = decoded->height;
                d.swsFormat = decoded->format;
                d.swsRange = range;
                d.swsSpace = space;
            }
            uint8_t* planes[4] = {image->planeData(0), image->planeCount() > 1 ? image->planeData(1) : nullptr, nullptr, nullptr};
            int strides[4] = {image->bytesPerRow(0), image->planeCount() > 1 ? image->bytesPerRow(1) : 0, 0, 0};
            sws_scale(d.sws.get(), decoded->data, decoded->linesize, 0, decoded->height, planes, strides);
            return SampleBuffer::makeVideo(std::move(image), timeOf(pts, base), timeOf(decoded->pkt_duration, base));
        }

        if (track_->mediaType() == MediaType::Audio) {
            const ReaderOutputSettings& s = *settings_;
            if (!d.swr) {
                AVChannelLayout outLayout;
                int channels = s.channelCount > 0 ? s.channelCount : decoded->ch_layout.nb_channels;
                if (channels == decoded->ch_layout.nb_channels)
                    av_channel_layout_copy(&outLayout, &decoded->ch_layout);
                else
                    av_channel_layout_default(&outLayout, channels);
                int rate = s.sampleRate > 0 ? s.sampleRate : decoded->sample_rate;
                SwrContext* swr = nullptr;
                int status = swr_alloc_set_opts2(&swr, &outLayout, sampleFormatOf(s), rate, &decoded->ch_layout,
                    AVSampleFormat(decoded->format), decoded->sample_rate, 0, nullptr);
                av_channel_layout_uninit(&outLayout);
                d.swr.reset(swr);
                if (status >= 0 && decoded->ch_layout.nb_channels == 1 && channels > 1) {
                    // Mono spread over several channels plays at full level in each.
                    std::vector<double> matrix(size_t(channels), 1.0);
                    status = swr_set_matrix(swr, matrix.data(), 1);
                }
                if (status < 0 || swr_init(swr) < 0) {
                    fail(readError(13, "Could not convert the decoded sound."));
                    return nullptr;
                }
                d.audioOut = AudioFormat{rate, channels, s.sampleFormat, s.interleaved};
            }
            if (!d.audioClockSet) {
                d.nextAudioFrame = pts != AV_NOPTS_VALUE ? av_rescale_q(pts, base, AVRational{1, d.audioOut.sampleRate}) : 0;
                d.audioClockSet = true;
            }
            int capacity = swr_get_out_samples(d.swr.get(), decoded->nb_samples);
            int planeCount = d.audioOut.interleaved ? 1 : d.audioOut.channelCount;
            size_t planeBytes = size_t(capacity) * d.audioOut.bytesPerSample() * (d.audioOut.interleaved ? d.audioOut.channelCount : 1);
            std::vector<std::vector<uint8_t>> planes(planeCount, std::vector<uint8_t>(planeBytes));
            std::vector<uint8_t*> pointers;
            for (auto& p : planes)
                pointers.push_back(p.data());
            int produced = swr_convert(d.swr.get(), pointers.data(), capacity, const_cast<const uint8_t**>(decoded->extended_data),
                decoded->nb_samples);
            if (produced < 0) {
                fail(readError(13, "Could not convert the decoded sound."));
                return nullptr;
            }
            if (produced == 0)
                continue;
            size_t used = size_t(produced) * d.audioOut.bytesPerSample() * (d.audioOut.interleaved ? d.audioOut.channelCount : 1);
            for (auto& p : planes)
                p.resize(used);
            Time at = Time::make(d.nextAudioFrame, d.audioOut.sampleRate);
            d.nextAudioFrame += produced;
            return SampleBuffer::makeAudio(d.audioOut, std::move(planes), produced, at);
        }
        // Other media types have nothing to decode to.
        continue;
    }
}

std::shared_ptr<SampleBuffer> AssetReaderTrackOutput::Decoder::drainAudio()
{
    Decoder& d = *this;
    if (!d.swr || d.swrDrained)
        return nullptr;
    d.swrDrained = true;
    int capacity = swr_get_out_samples(d.swr.get(), 0);
    if (capacity <= 0)
        return nullptr;
    int planeCount = d.audioOut.interleaved ? 1 : d.audioOut.channelCount;
    size_t frameBytes = size_t(d.audioOut.bytesPerSample()) * (d.audioOut.interleaved ? d.audioOut.channelCount : 1);
    std::vector<std::vector<uint8_t>> planes(planeCount, std::vector<uint8_t>(size_t(capacity) * frameBytes));
    std::vector<uint8_t*> pointers;
    for (auto& p : planes)
        pointers.push_back(p.data());
    int produced = swr_convert(d.swr.get(), pointers.data(), capacity, nullptr, 0);
    if (produced <= 0)
        return nullptr;
    for (auto& p : planes)
        p.resize(size_t(produced) * frameBytes);
    Time at = Time::make(d.nextAudioFrame, d.audioOut.sampleRate);
    d.nextAudioFrame += produced;
    return SampleBuffer::makeAudio(d.audioOut, std::move(planes), produced, at);
}

} // namespace lumora::media
