/*
 * An output opens a TrackDecoder for its track when its reader starts it. When settings ask for
 * decoded video or audio, it also adds a picture or sound converter. Each copyNextSampleBuffer
 * call pulls packets or frames from the decoder, skips those outside the range and wraps the rest
 * as SampleBuffers. Reaching the end or an error marks the output finished and tells the reader,
 * whose status tells the two apart. resetForReadingTimeRange repositions the same decoder for
 * another range.
 */
#include "media/AssetReaderTrackOutput.h"

#include "media/AssetReader.h"
#include "media/DecodedPictureConverter.h"
#include "media/DecodedSoundConverter.h"
#include "media/ReaderError.h"
#include "media/TrackDecoder.h"

namespace lumora::media {

using foundation::Result;

namespace {

// Example: ts 3 at base 1001/30000 becomes 3003/30000 s. A base with numerator 1 skips the
// multiply.
Time timeOf(int64_t ts, AVRational base) {
    if (ts == AV_NOPTS_VALUE)
        return Time::invalid();
    if (base.num == 1)
        return Time::make(ts, base.den);
    return Time::make(ts * base.num, base.den);
}

Result<std::shared_ptr<SampleBuffer>> pictureSample(DecodedPictureConverter& pictures,
                                                    const AVFrame& decoded, int64_t pts,
                                                    AVRational base) {
    auto image = pictures.convert(decoded);
    if (!image)
        return image.error();
    return SampleBuffer::makeVideo(std::move(image.value()), timeOf(pts, base),
                                   timeOf(decoded.pkt_duration, base));
}

// A decoded frame as a sample; nothing when it yields none yet.
Result<std::shared_ptr<SampleBuffer>> sampleOf(const AVFrame& decoded, int64_t pts, AVRational base,
                                               DecodedPictureConverter* pictures,
                                               DecodedSoundConverter* sound) {
    // Only video with settings has a picture converter and only audio with settings has a sound
    // converter, so at most one of them applies.
    if (pictures)
        return pictureSample(*pictures, decoded, pts, base);
    if (sound)
        return sound->convert(decoded, pts, base);
    // Other media types have nothing to decode to.
    return std::shared_ptr<SampleBuffer>();
}

} // namespace

std::shared_ptr<AssetReaderTrackOutput>
AssetReaderTrackOutput::make(std::shared_ptr<AssetTrack> track,
                             std::optional<ReaderOutputSettings> settings) {
    if (!track)
        return nullptr;
    return std::make_shared<AssetReaderTrackOutput>(std::move(track), settings, nullptr);
}

AssetReaderTrackOutput::AssetReaderTrackOutput(std::shared_ptr<AssetTrack> track,
                                               std::optional<ReaderOutputSettings> settings,
                                               std::nullptr_t)
    : track_(std::move(track)), settings_(settings) {}

AssetReaderTrackOutput::~AssetReaderTrackOutput() = default;

bool AssetReaderTrackOutput::finished() const {
    // An output that was never started counts as finished, so it cannot keep the reader in
    // Reading.
    return !decoder_ || finished_;
}

std::shared_ptr<SampleBuffer> AssetReaderTrackOutput::fail(const foundation::Error& error) {
    finished_ = true;
    if (reader_)
        reader_->outputFailed(error);
    return nullptr;
}

std::shared_ptr<SampleBuffer> AssetReaderTrackOutput::endOfRange() {
    finished_ = true;
    // Only reached from copyNextSampleBuffer, which has already checked reader_.
    reader_->outputFinished();
    return nullptr;
}

Result<void> AssetReaderTrackOutput::start(AssetReader* reader, TimeRange range) {
    reader_ = reader;
    // The decoder is asked to decode only when settings were given; otherwise the output delivers
    // compressed packets.
    auto opened = TrackDecoder::open(*track_, settings_.has_value());
    if (!opened)
        return opened.error();
    decoder_ = std::move(opened.value());
    if (settings_ && mediaType() == MediaType::Video)
        pictures_ = std::make_unique<DecodedPictureConverter>(settings_->pixelFormat);
    if (settings_ && mediaType() == MediaType::Audio)
        sound_ = std::make_unique<DecodedSoundConverter>(*settings_);
    // On failure the cause has already gone to the reader through fail. The positioning error is
    // used only when the reader recorded none, because it was no longer Reading.
    if (!resetForReadingTimeRange(range))
        return reader->error().value_or(
            readerError(ReaderError::Position, "Could not position the track."));
    return {};
}

bool AssetReaderTrackOutput::resetForReadingTimeRange(TimeRange range) {
    if (!decoder_)
        return false;
    finished_ = false;
    if (sound_)
        sound_->restart();
    if (auto positioned = decoder_->setRange(range); !positioned) {
        fail(positioned.error());
        return false;
    }
    return true;
}

std::shared_ptr<SampleBuffer> AssetReaderTrackOutput::copyNextSampleBuffer() {
    if (!decoder_ || !reader_ || finished_)
        return nullptr;
    // Once the reader is cancelled, failed or completed, nothing more is delivered, even if the
    // decoder has more.
    if (reader_->status() != AssetReader::Status::Reading)
        return nullptr;
    return decoder_->decodes() ? nextDecodedSample() : nextCompressedSample();
}

// Compressed samples, as stored, in decode order.
std::shared_ptr<SampleBuffer> AssetReaderTrackOutput::nextCompressedSample() {
    AVRational base = decoder_->timeBase();
    while (true) {
        auto next = decoder_->nextPacket();
        if (!next)
            return fail(next.error());
        const AVPacket* packet = next.value();
        if (!packet)
            return endOfRange();
        // A packet without a presentation time uses its decode time, both for the range test and
        // as the sample's time.
        int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // Packets are in decode order, so a later packet may still present inside the range:
        // out-of-range packets are skipped rather than ending the range.
        if (decoder_->beforeRange(pts) || decoder_->pastRange(pts))
            continue;
        std::vector<uint8_t> bytes(packet->data, packet->data + packet->size);
        return SampleBuffer::makeCompressed(
            std::move(bytes), timeOf(pts, base), timeOf(packet->dts, base),
            timeOf(packet->duration, base), (packet->flags & AV_PKT_FLAG_KEY) != 0);
    }
}

std::shared_ptr<SampleBuffer> AssetReaderTrackOutput::nextDecodedSample() {
    while (true) {
        auto next = decoder_->nextFrame();
        if (!next)
            return fail(next.error());
        const ffmpeg::Frame& decoded = next.value();
        if (!decoded) {
            // At the decoder's end, whatever the sound converter still holds is delivered before
            // the end is reported.
            if (auto tail = sound_ ? sound_->drain() : nullptr)
                return tail;
            return endOfRange();
        }
        int64_t pts = decoded->best_effort_timestamp;
        if (decoder_->beforeRange(pts))
            continue;
        // Frames arrive in presentation order, so the first frame past the range ends it.
        if (decoder_->pastRange(pts))
            return endOfRange();
        auto sample = sampleOf(*decoded, pts, decoder_->timeBase(), pictures_.get(), sound_.get());
        if (!sample)
            return fail(sample.error());
        // An empty sample means the converter has nothing to give yet, so another frame is read.
        if (sample.value())
            return sample.value();
    }
}

} // namespace lumora::media
