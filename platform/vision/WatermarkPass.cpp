/*
 * Re-encodes a movie with watermark elements burned into its pictures. run calls openReader,
 * openWriter and copyMedia in that order, stopping at the first failure, then finishes the writer
 * and deletes the output if anything failed. copyMedia reads decoded BGRA pictures and interleaved
 * float sound and hands the writer whichever sample is earlier. Each picture is blended with a
 * cached overlay before it is appended. firstPicture_, set in openReader, is the offset taken from
 * every picture and sound timestamp, so the new movie's first held picture sits at zero.
 */
#include "vision/WatermarkPass.h"

#include "foundation/FileManager.h"
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/AssetWriter.h"
#include "media/AssetWriterInput.h"
#include "media/AssetWriterInputPixelBufferAdaptor.h"
#include "media/SampleBuffer.h"
#include "vision/WatermarkMediaItem.h"

#include <algorithm>
#include <cmath>
#include <future>

namespace lumora::vision {

using foundation::Error;
using foundation::Result;

namespace {

// Every error the pass makes itself has this domain; codes 10 to 13 mean a failed read, a failed
// write, no picture written and a sample without an image.
Error passError(int code, const std::string& message) {
    return Error{"vision.watermark", code, message};
}

// Why the reader stopped early, when it did.
Result<void> readerOutcome(const media::AssetReader& reader) {
    // A reader that ran dry without failing counts as success, so an empty sample at the end of a
    // track is read as the track's normal end.
    if (reader.status() != media::AssetReader::Status::Failed)
        return {};
    return reader.error().value_or(passError(10, "The video could not be read."));
}

Error writerFailure(const media::AssetWriter& writer) {
    return writer.error().value_or(passError(11, "The new video could not be written."));
}

// Ties go to the picture: with both at 1.0 s the picture is written first. A missing picture never
// comes first, so once the video runs out only sound is drained.
bool comesFirst(const media::SampleBuffer* picture, const media::SampleBuffer* sound) {
    if (!picture)
        return false;
    return !sound || picture->presentationTimeStamp() <= sound->presentationTimeStamp();
}

} // namespace

WatermarkPass::WatermarkPass(std::shared_ptr<const WatermarkMediaItem> item, foundation::Url output)
    : item_(std::move(item)), output_(std::move(output)) {}

WatermarkPass::~WatermarkPass() = default;

Result<void> WatermarkPass::run() {
    // Each step runs only if every step before it succeeded, so the first error is the one run
    // returns.
    Result<void> done = openReader();
    if (done)
        done = openWriter();
    if (done)
        done = copyMedia();
    // Both sides are cancelled before finishing, so a failed run does not complete a file;
    // finishFile's own error then does not replace the earlier one.
    if (reader_ && !done)
        reader_->cancelReading();
    if (writer_ && !done)
        writer_->cancelWriting();
    // The writer is finished even after a failure, and finishFile blocks until it is done, so the
    // file is not removed while it is still being written.
    Result<void> finished = writer_ ? finishFile() : Result<void>{};
    if (done && !finished)
        done = finished;
    auto& files = foundation::FileManager::defaultManager();
    if (!done && files.fileExists(output_))
        (void)files.removeItem(output_); // no partial movie is left behind
    return done;
}

std::shared_ptr<media::AssetTrack> WatermarkPass::audioTrack() const {
    // Only the first decodable audio track is copied. Tracks that cannot be decoded are skipped,
    // and a video with none is written without sound.
    for (const auto& track : item_->asset()->tracks(media::MediaType::Audio)) {
        if (track->isDecodable())
            return track;
    }
    return nullptr;
}

Result<void> WatermarkPass::openReader() {
    // Every timestamp written is measured from this start: a track whose held range starts at 3 s
    // gets its first picture at zero.
    firstPicture_ = item_->videoTrack()->heldTimeRange().start;
    auto reader = media::AssetReader::make(item_->asset());
    if (!reader)
        return reader.error();
    reader_ = reader.value();
    media::ReaderOutputSettings pictures;
    // BGRA is the layout WatermarkOverlay::blendOnto blends onto. Sound is read as interleaved
    // 32-bit floats.
    pictures.pixelFormat = media::PixelFormat::BGRA;
    videoOutput_ = media::AssetReaderTrackOutput::make(item_->videoTrack(), pictures);
    reader_->addOutput(videoOutput_);
    if (auto sound = audioTrack()) {
        media::ReaderOutputSettings samples;
        samples.sampleFormat = media::SampleFormat::Float32;
        samples.interleaved = true;
        audioOutput_ = media::AssetReaderTrackOutput::make(sound, samples);
        reader_->addOutput(audioOutput_);
    }
    if (!reader_->startReading())
        return reader_->error().value_or(passError(10, "The video could not be read."));
    return {};
}

Result<void> WatermarkPass::openWriter() {
    auto writer = media::AssetWriter::make(output_, media::FileType::Mpeg4);
    if (!writer)
        return writer.error();
    writer_ = writer.value();
    const auto& track = *item_->videoTrack();
    media::VideoOutputSettings video;
    // The output keeps the stored, unturned size, rounded to whole pixels, so 1279.6 becomes 1280.
    video.width = std::round(track.naturalSize().width);
    video.height = std::round(track.naturalSize().height);
    videoInput_ = media::AssetWriterInput::makeVideo(video);
    // The pictures stay as stored; the player turns them as before.
    videoInput_->setTransform(track.preferredTransform());
    pictures_ = media::AssetWriterInputPixelBufferAdaptor::make(videoInput_);
    writer_->addInput(videoInput_);
    if (audioOutput_) {
        const auto& sound = *audioOutput_->track();
        media::AudioOutputSettings audio;
        // A track that reports no rate or channel count keeps the defaults that
        // AudioOutputSettings already holds.
        audio.sampleRate = sound.sampleRate() > 0 ? sound.sampleRate() : audio.sampleRate;
        audio.channelCount = sound.channelCount() > 0 ? sound.channelCount() : audio.channelCount;
        audioInput_ = media::AssetWriterInput::makeAudio(audio);
        writer_->addInput(audioInput_);
    }
    if (!writer_->startWriting())
        return writerFailure(*writer_);
    // The session starts at zero because every timestamp has already been shifted back by
    // firstPicture_.
    writer_->startSession(media::Time::zero());
    return {};
}

// Pictures and sound go to the writer in time order, so neither of its
// queues waits long for the other.
Result<void> WatermarkPass::copyMedia() {
    auto picture = videoOutput_->copyNextSampleBuffer();
    auto sound = audioOutput_ ? audioOutput_->copyNextSampleBuffer() : nullptr;
    // A sound track that gives no sample at all is finished at once, so the writer does not wait
    // on it.
    if (!sound && audioInput_)
        if (auto ended = endOfTrack(*audioInput_); !ended)
            return ended;
    while (picture || sound) {
        if (comesFirst(picture.get(), sound.get())) {
            if (auto appended = appendPicture(*picture); !appended)
                return appended;
            picture = videoOutput_->copyNextSampleBuffer();
            // An empty sample also comes back when reading failed, so endOfTrack checks the reader
            // after finishing the input.
            if (!picture)
                if (auto ended = endOfTrack(*videoInput_); !ended)
                    return ended;
        } else {
            if (auto appended = appendSound(sound); !appended)
                return appended;
            sound = audioOutput_->copyNextSampleBuffer();
            if (!sound)
                if (auto ended = endOfTrack(*audioInput_); !ended)
                    return ended;
        }
    }
    // Pictures before the first held one are skipped without being counted, so a track with
    // nothing else also fails here.
    if (picturesWritten_ == 0)
        return passError(12, "The video has no picture that could be read.");
    return {};
}

Result<void> WatermarkPass::endOfTrack(media::AssetWriterInput& input) {
    input.markAsFinished();
    return readerOutcome(*reader_);
}

Result<const WatermarkOverlay*> WatermarkPass::overlayFor(int width, int height) {
    // The overlay is reused while decoded pictures keep one size. A new size draws a new overlay
    // and replaces the cached one.
    if (overlay_ && overlay_->width() == width && overlay_->height() == height)
        return &*overlay_;
    // The elements' frames are in the track's stored size; a picture that
    // decodes at another size gets them scaled along.
    gfx::Size stored = item_->videoTrack()->naturalSize();
    // Example: stored 1920x1080 decoded at 960x540 gives sx = sy = 0.5, so an element framed at
    // (100, 50, 200, 100) is drawn at (50, 25, 100, 50).
    double sx = width / stored.width, sy = height / stored.height;
    std::vector<std::shared_ptr<WatermarkElement>> placed;
    for (const auto& element : item_->elements()) {
        // Scaled copies are made, so the item's own elements keep their stored frames.
        auto copy = WatermarkElement::withImage(element->image());
        gfx::Rect frame = element->frame();
        copy->setFrame({frame.x() * sx, frame.y() * sy, frame.width() * sx, frame.height() * sy});
        placed.push_back(copy);
    }
    auto drawn = WatermarkOverlay::draw(placed, width, height);
    if (!drawn)
        return drawn.error();
    overlay_ = std::move(drawn.value());
    return &*overlay_;
}

Result<void> WatermarkPass::appendPicture(const media::SampleBuffer& sample) {
    const auto& picture = sample.imageBuffer();
    if (!picture)
        return passError(13, "The video track gave no picture.");
    media::Time at = sample.presentationTimeStamp() - firstPicture_;
    // Example: with firstPicture_ at 2.0 s, a picture at 1.96 s gives -0.04 s, so it is dropped
    // and not counted.
    if (at < media::Time::zero())
        return {}; // before the track's range: never shown
    auto overlay = overlayFor(picture->width(), picture->height());
    if (!overlay)
        return overlay.error();
    // The blend is done in place on the decoded buffer, which is then appended unchanged.
    overlay.value()->blendOnto(*picture);
    if (!videoInput_->waitUntilReadyForMoreMediaData() ||
        !pictures_->appendPixelBuffer(picture, at))
        return writerFailure(*writer_);
    ++picturesWritten_;
    return {};
}

Result<void> WatermarkPass::appendSound(const std::shared_ptr<media::SampleBuffer>& sample) {
    auto heard = fromFirstPicture(sample);
    // Sound that lies wholly before the first picture is dropped without an error.
    if (!heard)
        return {};
    if (!audioInput_->waitUntilReadyForMoreMediaData() || !audioInput_->appendSampleBuffer(heard))
        return writerFailure(*writer_);
    return {};
}

std::shared_ptr<media::SampleBuffer>
WatermarkPass::fromFirstPicture(const std::shared_ptr<media::SampleBuffer>& sample) const {
    const media::PcmLayout& layout = sample->audioFormat();
    media::Time start = sample->presentationTimeStamp();
    int64_t early = 0; // frames before the first picture
    // Example: firstPicture_ 0.5 s, a sample at 0.49 s, 48000 Hz gives 480 early frames. A rate of
    // zero or less leaves early at 0, so nothing is trimmed.
    if (start < firstPicture_ && layout.sampleRate > 0)
        early = std::llround((firstPicture_ - start).seconds() * layout.sampleRate);
    // A sample at 0.4 s gives 4800 early frames, so a buffer of 1024 frames lies wholly before the
    // picture and yields null.
    if (early >= sample->frameCount())
        return nullptr;
    // With nothing to trim, only the time is shifted. The clamp covers a start a little before the
    // picture whose gap rounds to no whole frame.
    if (early == 0)
        return media::SampleBuffer::makeAudio(layout, sample->planes(), sample->frameCount(),
                                              std::max(start - firstPicture_, media::Time::zero()));
    // Example: interleaved stereo floats, 4 bytes each, with 480 early frames skip 480 x 2 x 4 =
    // 3840 bytes of the single plane. A planar layout skips 480 x 4 bytes in each plane. std::min
    // stops at the end of a plane shorter than the skip.
    size_t valuesPerFrame = layout.interleaved ? size_t(layout.channelCount) : 1;
    size_t skip = size_t(early) * valuesPerFrame * size_t(layout.bytesPerSample());
    std::vector<std::vector<uint8_t>> planes;
    for (const auto& plane : sample->planes())
        planes.emplace_back(plane.begin() + long(std::min(skip, plane.size())), plane.end());
    // The trimmed sound starts exactly at the first picture, so it is stamped zero.
    return media::SampleBuffer::makeAudio(layout, std::move(planes),
                                          sample->frameCount() - int(early), media::Time::zero());
}

Result<void> WatermarkPass::finishFile() {
    std::promise<void> finished;
    // Writing completes through a callback; waiting on the promise blocks this thread until it
    // runs, and only then is the writer's status final.
    writer_->finishWriting([&finished] { finished.set_value(); });
    finished.get_future().wait();
    if (writer_->status() != media::AssetWriter::Status::Completed)
        return writerFailure(*writer_);
    return {};
}

} // namespace lumora::vision
