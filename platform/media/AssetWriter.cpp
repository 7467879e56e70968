#include "media/AssetWriter.h"

#include "media/FfmpegHandles.h"
#include "media/MediaInput.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <cmath>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::media {

namespace {

constexpr size_t VideoQueueBound = 6;
constexpr size_t AudioQueueBound = 32;

foundation::Error writeError(int code, std::string message) { return {"media.writer", code, std::move(message)}; }

bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int32_t fixed1616(double v) { return int32_t(std::lround(v * 65536.0)); }

void releasePicture(void* opaque, uint8_t*) { delete static_cast<std::shared_ptr<PixelBuffer>*>(opaque); }

AVSampleFormat avFormatOf(const AudioFormat& f)
{
    if (f.sampleFormat == SampleFormat::Int16)
        return f.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
    return f.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
}

} // namespace

// Encoders and the output file; touched by the writer's thread only.
struct AssetWriter::Muxer {
    struct Track {
        ffmpeg::CodecContext codec;
        AVStream* stream = nullptr;
        int32_t timescale = 0;
        int64_t lastPts = INT64_MIN;
        int64_t frameDuration = 0; // latest interval between pictures, encoder time base
        bool opened = false;
        ffmpeg::Sws sws; // BGRA pictures to NV12
        ffmpeg::Swr swr; // appended PCM to the encoder's format
        AudioFormat swrFrom;
        ffmpeg::AudioFifo fifo;
        int64_t nextSample = 0;
        bool clockSet = false;
    };
    ffmpeg::OutputContext output;
    std::vector<Track> tracks;
    bool headerWritten = false;
    bool anyMedia = false;
    ffmpeg::Packet packet = ffmpeg::makePacket();
};

AssetWriter::AssetWriter(const foundation::Url& url, FileType fileType, std::nullptr_t)
    : url_(url)
    , fileType_(fileType)
{
}

AssetWriter::~AssetWriter() = default;

foundation::Result<std::shared_ptr<AssetWriter>> AssetWriter::make(const foundation::Url& outputUrl, FileType fileType)
{
    if (!outputUrl.isFileUrl() || outputUrl.path().empty())
        return writeError(1, "\"" + outputUrl.absoluteString() + "\" is not a file URL.");
    const std::string& path = outputUrl.path();
    if (exists(path))
        return writeError(2, "The file \"" + outputUrl.lastPathComponent() + "\" already exists.");
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    if (!folder.empty() && !isDirectory(folder))
        return writeError(3, "The folder of \"" + outputUrl.lastPathComponent() + "\" does not exist.");
    return std::make_shared<AssetWriter>(outputUrl, fileType, nullptr);
}

bool AssetWriter::canAddInput(const std::shared_ptr<AssetWriterInput>& input) const
{
    if (!input || input->writer_ || status() != Status::Unknown)
        return false;
    if (input->mediaType() == MediaType::Video)
        return canHoldVideo(fileType_) && input->videoSettings().width >= 2 && input->videoSettings().height >= 2;
    if (input->mediaType() == MediaType::Audio) {
        bool pcm = input->audioSettings().codec == AudioCodec::LinearPcmBigEndian16;
        return fileType_ == FileType::Aiff ? pcm : !pcm || fileType_ == FileType::QuickTimeMovie;
    }
    return false;
}

void AssetWriter::addInput(std::shared_ptr<AssetWriterInput> input)
{
    if (!canAddInput(input))
        return;
    input->writer_ = this;
    input->index_ = int(inputs_.size());
    inputs_.push_back(std::move(input));
}

AssetWriter::Status AssetWriter::status() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<foundation::Error> AssetWriter::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

void AssetWriter::failLocked(foundation::Error error)
{
    if (status_ == Status::Writing || status_ == Status::Unknown) {
        status_ = Status::Failed;
        error_ = std::move(error);
    }
    changed_.notify_all();
}

bool AssetWriter::startWriting()
{
    std::unique_lock lock(mutex_);
    if (status_ != Status::Unknown)
        return false;
    if (inputs_.empty()) {
        failLocked(writeError(4, "The writer has no inputs."));
        return false;
    }
    MediaInput::quietLibraryLog();
    auto muxer = std::make_unique<Muxer>();
    AVFormatContext* context = nullptr;
    std::string muxer_name = muxerName(fileType_);
    int status = avformat_alloc_output_context2(&context, nullptr, muxer_name.c_str(), url_.path().c_str());
    if (status < 0 || !context) {
        failLocked(writeError(5, "Could not set up the " + muxer_name + " container (" + ffmpeg::errorText(status) + ")."));
        return false;
    }
    muxer->output.reset(context);
    // Exclusive creation: an existing file is never overwritten.
    int fd = ::open(url_.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        failLocked(writeError(6, "Could not create \"" + url_.lastPathComponent() + "\": " + std::strerror(errno) + "."));
        return false;
    }
    ::close(fd);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    std::string target = "file:" + url_.path();
    status = avio_open2(&context->pb, target.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (status < 0) {
        failLocked(writeError(6, "Could not open \"" + url_.lastPathComponent() + "\" for writing (" + ffmpeg::errorText(status) + ")."));
        return false;
    }
    muxer->tracks.resize(inputs_.size());
    queues_.resize(inputs_.size());
    muxer_ = std::move(muxer);
    status_ = Status::Writing;
    lock.unlock();
    // The thread keeps the writer alive until it has reported.
    std::thread([self = shared_from_this()] { self->run(); }).detach();
    return true;
}

void AssetWriter::startSession(Time sourceTime)
{
    std::lock_guard lock(mutex_);
    if (!sessionStart_ && sourceTime.isNumeric())
        sessionStart_ = sourceTime;
    changed_.notify_all();
}

bool AssetWriter::inputReady(int index) const
{
    std::lock_guard lock(mutex_);
    if (status_ != Status::Writing || finishing_ || index < 0 || size_t(index) >= queues_.size())
        return false;
    const Queue& queue = queues_[index];
    size_t bound = inputs_[index]->mediaType() == MediaType::Video ? VideoQueueBound : AudioQueueBound;
    return !queue.finished && queue.items.size() < bound;
}

bool AssetWriter::enqueue(int index, Item item)
{
    std::lock_guard lock(mutex_);
    if (status_ != Status::Writing || finishing_ || !sessionStart_ || index < 0 || size_t(index) >= queues_.size())
        return false;
    Queue& queue = queues_[index];
    if (queue.finished)
        return false;
    if (item.time < *sessionStart_)
        return true; // before the session: accepted and dropped
    queue.items.push_back(std::move(item));
    changed_.notify_all();
    return true;
}

void AssetWriter::inputFinished(int index)
{
    std::lock_guard lock(mutex_);
    if (index >= 0 && size_t(index) < queues_.size())
        queues_[index].finished = true;
    changed_.notify_all();
}

void AssetWriter::finishWriting(std::function<void()> completion)
{
    std::lock_guard lock(mutex_);
    completion_ = std::move(completion);
    if (status_ == Status::Unknown)
        failLocked(writeError(7, "Writing never started."));
    if (status_ == Status::Unknown || workerDone_ || !muxer_) {
        // Nobody is left to report: do it from a thread of the writer's own.
        auto done = std::move(completion_);
        std::thread([done, self = shared_from_this()] {
            if (done)
                done();
        }).detach();
        return;
    }
    finishing_ = true;
    for (Queue& queue : queues_)
        queue.finished = true;
    changed_.notify_all();
}

void AssetWriter::cancelWriting()
{
    std::lock_guard lock(mutex_);
    if (status_ == Status::Writing)
        status_ = Status::Cancelled;
    changed_.notify_all();
}

void AssetWriter::run()
{
    Muxer& m = *muxer_;
    std::optional<foundation::Error> failure;
    bool cancelled = false;

    auto openEverything = [&](std::unique_lock<std::mutex>& lock) -> std::optional<foundation::Error> {
        // Frame rates are estimated from the first two times of each video
        // input: x264 plans its rate control per frame.
        std::vector<std::pair<Time, Time>> firstTimes(inputs_.size(), {Time::invalid(), Time::invalid()});
        for (size_t i = 0; i < inputs_.size(); ++i) {
            const auto& items = queues_[i].items;
            if (!items.empty())
                firstTimes[i].first = items[0].time;
            if (items.size() > 1)
                firstTimes[i].second = items[1].time;
        }
        Time session = sessionStart_.value_or(Time::zero());
        lock.unlock();
        auto result = [&]() -> std::optional<foundation::Error> {
            AVFormatContext* out = m.output.get();
            for (size_t i = 0; i < inputs_.size(); ++i) {
                const AssetWriterInput& input = *inputs_[i];
                Muxer::Track& track = m.tracks[i];
                const AVCodec* codec = nullptr;
                if (input.mediaType() == MediaType::Video) {
                    codec = avcodec_find_encoder_by_name("libx264");
                    if (!codec)
                        return writeError(8, "No H.264 encoder is available.");
                    track.codec.reset(avcodec_alloc_context3(codec));
                    AVCodecContext* c = track.codec.get();
                    const VideoOutputSettings& v = input.videoSettings();
                    c->width = int(std::lround(v.width)) & ~1;
                    c->height = int(std::lround(v.height)) & ~1;
                    c->pix_fmt = AV_PIX_FMT_NV12;
                    c->color_range = AVCOL_RANGE_JPEG;
                    bool hd = c->height >= 720;
                    c->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
                    c->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
                    c->color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
                    Time first = firstTimes[i].first.isNumeric() ? firstTimes[i].first : session;
                    track.timescale = first.isNumeric() ? first.timescale : 600;
                    // Very coarse timescales leave the muxer no room; keep exact multiples.
                    while (track.timescale < 600 && track.timescale <= INT32_MAX / 2)
                        track.timescale *= 2;
                    c->time_base = AVRational{1, track.timescale};
                    AVRational rate{30, 1};
                    if (firstTimes[i].second.isNumeric()) {
                        double delta = (firstTimes[i].second - firstTimes[i].first).seconds();
                        if (delta > 0)
                            rate = av_d2q(1.0 / delta, 100000);
                    }
                    c->framerate = rate;
                    track.frameDuration = av_rescale_q(1, av_inv_q(rate), c->time_base);
                    if (v.averageBitRate && *v.averageBitRate > 0)
                        c->bit_rate = int64_t(*v.averageBitRate);
                    if (v.maxKeyFrameInterval && *v.maxKeyFrameInterval > 0)
                        c->gop_size = *v.maxKeyFrameInterval;
                    if (out->oformat->flags & AVFMT_GLOBALHEADER)
                        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
                    AVDictionary* options = nullptr;
                    av_dict_set(&options, "preset", v.preset.c_str(), 0);
                    int status = avcodec_open2(c, codec, &options);
                    av_dict_free(&options);
                    if (status < 0)
                        return writeError(9, "Could not start the H.264 encoder (" + ffmpeg::errorText(status) + ").");
                } else {
                    const AudioOutputSettings& a = input.audioSettings();
                    bool pcm = a.codec == AudioCodec::LinearPcmBigEndian16;
                    codec = avcodec_find_encoder(pcm ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_AAC);
                    if (!codec)
                        return writeError(8, "No audio encoder is available.");
                    track.codec.reset(avcodec_alloc_context3(codec));
                    AVCodecContext* c = track.codec.get();
                    c->sample_fmt = pcm ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
                    c->sample_rate = a.sampleRate;
                    av_channel_layout_default(&c->ch_layout, std::max(1, a.channelCount));
                    if (a.bitRate && !pcm)
                        c->bit_rate = *a.bitRate;
                    track.timescale = a.sampleRate;
                    c->time_base = AVRational{1, a.sampleRate};
                    if (out->oformat->flags & AVFMT_GLOBALHEADER)
                        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
                    int status = avcodec_open2(c, codec, nullptr);
                    if (status < 0)
                        return writeError(9, "Could not start the audio encoder (" + ffmpeg::errorText(status) + ").");
                    track.fifo.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, 4096));
                }
                track.stream = avformat_new_stream(out, nullptr);
                if (!track.stream)
                    return writeError(10, "Could not add a track.");
                track.stream->time_base = track.codec->time_base;
                avcodec_parameters_from_context(track.stream->codecpar, track.codec.get());
                if (input.mediaType() == MediaType::Video && !input.transform().isIdentity()) {
                    const gfx::AffineTransform& t = input.transform();
                    auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(track.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
                    if (matrix) {
                        int32_t values[9] = {fixed1616(t.a), fixed1616(t.b), 0, fixed1616(t.c), fixed1616(t.d), 0,
                            fixed1616(t.tx), fixed1616(t.ty), 1 << 30};
                        std::memcpy(matrix, values, sizeof values);
                    }
                }
                track.opened = true;
            }
            AVDictionary* options = nullptr;
            // The movie's own timescale carries a late-starting track's empty
            // edit: keep it at the video track's so the first frame's time
            // survives exactly rather than rounded to milliseconds.
            for (size_t i = 0; i < inputs_.size(); ++i) {
                if (inputs_[i]->mediaType() != MediaType::Video)
                    continue;
                int64_t scale = m.tracks[i].timescale;
                while (scale < 10000)
                    scale *= 2;
                av_dict_set_int(&options, "video_track_timescale", scale, 0);
                av_dict_set_int(&options, "movie_timescale", scale, 0);
                break;
            }
            if (faststart_ && (fileType_ == FileType::Mpeg4 || fileType_ == FileType::QuickTimeMovie || fileType_ == FileType::AppleM4A))
                av_dict_set(&options, "movflags", "+faststart", 0);
            int status = avformat_write_header(out, &options);
            av_dict_free(&options);
            if (status < 0)
                return writeError(11, "Could not write the file header (" + ffmpeg::errorText(status) + ").");
            m.headerWritten = true;
            return std::nullopt;
        }();
        lock.lock();
        return result;
    };

    auto drainPackets = [&](Muxer::Track& track) -> std::optional<foundation::Error> {
        while (true) {
            int status = avcodec_receive_packet(track.codec.get(), m.packet.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return std::nullopt;
            if (status < 0)
                return writeError(12, "Encoding failed (" + ffmpeg::errorText(status) + ").");
            // The container takes the last picture's duration from its packet:
            // give it the interval between the last two pictures.
            if (track.codec->codec_type == AVMEDIA_TYPE_VIDEO && track.frameDuration > 0)
                m.packet->duration = track.frameDuration;
            av_packet_rescale_ts(m.packet.get(), track.codec->time_base, track.stream->time_base);
            m.packet->stream_index = track.stream->index;
            status = av_interleaved_write_frame(m.output.get(), m.packet.get());
            if (status < 0)
                return writeError(13, "Writing the file failed (" + ffmpeg::errorText(status) + ").");
            m.anyMedia = true;
        }
    };

    auto encodePicture = [&](Muxer::Track& track, const Item& item) -> std::optional<foundation::Error> {
        AVCodecContext* c = track.codec.get();
        int64_t pts = item.time.convertScale(track.timescale).value;
        if (pts <= track.lastPts)
            return std::nullopt; // times must rise; a repeated time is dropped
        if (track.lastPts != INT64_MIN)
            track.frameDuration = pts - track.lastPts;
        track.lastPts = pts;
        const PixelBuffer& picture = *item.picture;
        ffmpeg::Frame frame = ffmpeg::makeFrame();
        frame->format = AV_PIX_FMT_NV12;
        frame->width = c->width;
        frame->height = c->height;
        frame->color_range = AVCOL_RANGE_JPEG;
        if (picture.pixelFormat() == PixelFormat::NV12FullRange && picture.width() == c->width && picture.height() == c->height) {
            // Hand the picture to the encoder without a copy; it is released
            // when the encoder lets go of the frame.
            auto* owner = new std::shared_ptr<PixelBuffer>(item.picture);
            frame->buf[0] = av_buffer_create(const_cast<uint8_t*>(picture.planeData(0)), int(picture.byteSize()), releasePicture, owner,
                AV_BUFFER_FLAG_READONLY);
            if (!frame->buf[0]) {
                delete owner;
                return writeError(14, "Out of memory.");
            }
            frame->data[0] = const_cast<uint8_t*>(picture.planeData(0));
            frame->data[1] = const_cast<uint8_t*>(picture.planeData(1));
            frame->linesize[0] = picture.bytesPerRow(0);
            frame->linesize[1] = picture.bytesPerRow(1);
        } else {
            if (av_frame_get_buffer(frame.get(), 64) < 0)
                return writeError(14, "Out of memory.");
            AVPixelFormat from = picture.pixelFormat() == PixelFormat::NV12FullRange ? AV_PIX_FMT_NV12 : AV_PIX_FMT_BGRA;
            track.sws.reset(sws_getCachedContext(track.sws.release(), picture.width(), picture.height(), from, c->width, c->height,
                AV_PIX_FMT_NV12, SWS_BICUBIC, nullptr, nullptr, nullptr));
            if (!track.sws)
                return writeError(15, "Could not convert an appended picture.");
            const int* coefficients = sws_getCoefficients(c->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601);
            sws_setColorspaceDetails(track.sws.get(), coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
            const uint8_t* planes[4] = {picture.planeData(0), picture.planeCount() > 1 ? picture.planeData(1) : nullptr, nullptr, nullptr};
            int strides[4] = {picture.bytesPerRow(0), picture.planeCount() > 1 ? picture.bytesPerRow(1) : 0, 0, 0};
            sws_scale(track.sws.get(), planes, strides, 0, picture.height(), frame->data, frame->linesize);
        }
        frame->pts = pts;
        int status = avcodec_send_frame(c, frame.get());
        if (status < 0)
            return writeError(12, "Encoding failed (" + ffmpeg::errorText(status) + ").");
        return drainPackets(track);
    };

    auto encodeAudioFrames = [&](Muxer::Track& track, bool all) -> std::optional<foundation::Error> {
        AVCodecContext* c = track.codec.get();
        int chunk = c->frame_size > 0 ? c->frame_size : 1024;
        while (av_audio_fifo_size(track.fifo.get()) >= chunk || (all && av_audio_fifo_size(track.fifo.get()) > 0)) {
            int count = std::min(chunk, av_audio_fifo_size(track.fifo.get()));
            ffmpeg::Frame frame = ffmpeg::makeFrame();
            frame->nb_samples = count;
            frame->format = c->sample_fmt;
            frame->sample_rate = c->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
            if (av_frame_get_buffer(frame.get(), 0) < 0)
                return writeError(14, "Out of memory.");
            av_audio_fifo_read(track.fifo.get(), reinterpret_cast<void**>(frame->data), count);
            frame->pts = track.nextSample;
            track.nextSample += count;
            int status = avcodec_send_frame(c, frame.get());
            if (status < 0)
                return writeError(12, "Encoding failed (" + ffmpeg::errorText(status) + ").");
            if (auto error = drainPackets(track))
                return error;
        }
        return std::nullopt;
    };

    auto encodeSound = [&](Muxer::Track& track, const Item& item) -> std::optional<foundation::Error> {
        AVCodecContext* c = track.codec.get();
        const SampleBuffer& sample = *item.sample;
        const AudioFormat& f = sample.audioFormat();
        if (!track.clockSet) {
            track.nextSample = item.time.isNumeric() ? item.time.convertScale(c->sample_rate).value : 0;
            track.clockSet = true;
        }
        if (!track.swr || !(track.swrFrom == f)) {
            AVChannelLayout layout;
            av_channel_layout_default(&layout, f.channelCount);
            SwrContext* swr = nullptr;
            int status = swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &layout, avFormatOf(f), f.sampleRate, 0, nullptr);
            av_channel_layout_uninit(&layout);
            track.swr.reset(swr);
            if (status < 0 || swr_init(swr) < 0)
                return writeError(15, "Could not convert the appended sound.");
            track.swrFrom = f;
        }
        std::vector<const uint8_t*> in;
        for (const auto& plane : sample.planes())
            in.push_back(plane.data());
        int capacity = swr_get_out_samples(track.swr.get(), sample.frameCount());
        ffmpeg::Frame converted = ffmpeg::makeFrame();
        converted->nb_samples = capacity;
        converted->format = c->sample_fmt;
        converted->sample_rate = c->sample_rate;
        av_channel_layout_copy(&converted->ch_layout, &c->ch_layout);
        if (av_frame_get_buffer(converted.get(), 0) < 0)
            return writeError(14, "Out of memory.");
        int produced = swr_convert(track.swr.get(), converted->data, capacity, in.data(), sample.frameCount());
        if (produced < 0)
            return writeError(15, "Could not convert the appended sound.");
        av_audio_fifo_write(track.fifo.get(), reinterpret_cast<void**>(converted->data), produced);
        return encodeAudioFrames(track, false);
    };

    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] {
            if (status_ != Status::Writing || finishing_)
                return true;
            for (const Queue& queue : queues_) {
                if (!queue.items.empty())
                    return true;
            }
            return false;
        });
        if (status_ == Status::Cancelled) {
            cancelled = true;
            break;
        }
        if (status_ != Status::Writing)
            break;
        if (!m.headerWritten) {
            bool ready = finishing_;
            bool allKnown = true;
            for (size_t i = 0; i < inputs_.size(); ++i) {
                const Queue& queue = queues_[i];
                size_t bound = inputs_[i]->mediaType() == MediaType::Video ? VideoQueueBound : AudioQueueBound;
                if (queue.items.size() >= bound)
                    ready = true;
                bool known = inputs_[i]->mediaType() == MediaType::Audio || queue.items.size() >= 2 || queue.finished;
                allKnown = allKnown && known;
            }
            if (!ready && !allKnown) {
                changed_.wait_for(lock, std::chrono::milliseconds(50));
                continue;
            }
            bool empty = true;
            for (const Queue& queue : queues_)
                empty = empty && queue.items.empty();
            if (empty && finishing_) {
                failure = writeError(16, "No media data were appended.");
                break;
            }
            if ((failure = openEverything(lock)))
                break;
        }
        // The earliest pending item of all inputs goes next.
        int next = -1;
        for (size_t i = 0; i < queues_.size(); ++i) {
            if (queues_[i].items.empty())
                continue;
            if (next < 0 || queues_[i].items.front().time < queues_[next].items.front().time)
                next = int(i);
        }
        if (next < 0) {
            if (finishing_)
                break;
            continue;
        }
        Item item = std::move(queues_[next].items.front());
        queues_[next].items.pop_front();
        changed_.notify_all();
        lock.unlock();
        Muxer::Track& track = m.tracks[next];
        failure = item.picture ? encodePicture(track, item) : encodeSound(track, item);
        item = {};
        lock.lock();
        if (failure)
            break;
    }
    bool writing = status_ == Status::Writing && !failure && !cancelled;
    lock.unlock();

    if (writing) {
        // Flush every encoder, then complete the file.
        for (Muxer::Track& track : m.tracks) {
            if (!track.opened || failure)
                continue;
            if (track.fifo && (failure = encodeAudioFrames(track, true)))
                break;
            avcodec_send_frame(track.codec.get(), nullptr);
            failure = drainPackets(track);
        }
        if (!failure && !m.anyMedia)
            failure = writeError(16, "No media data were appended.");
        if (!failure) {
            int status = av_write_trailer(m.output.get());
            if (status < 0)
                failure = writeError(17, "Could not complete the file (" + ffmpeg::errorText(status) + ").");
        }
    }
    // Closing releases the file before anyone is told.
    for (Muxer::Track& track : m.tracks)
        track.codec.reset();
    m.output.reset();
    if (cancelled)
        ::unlink(url_.path().c_str());

    std::function<void()> completion;
    lock.lock();
    if (failure)
        failLocked(*failure);
    else if (status_ == Status::Writing)
        status_ = Status::Completed;
    // Anything still queued is released now.
    for (Queue& queue : queues_)
        queue.items.clear();
    completion = std::move(completion_);
    workerDone_ = true;
    changed_.notify_all();
    lock.unlock();
    if (completion)
        completion();
}

} // namespace lumora::media
