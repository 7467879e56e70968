/*
 * Turns appended media into queue items for the writer this input is attached to. Until
 * attachment, writer_ is null and index_ is -1, so every append and readiness call returns false
 * and markAsFinished does nothing. Video pictures and sound buffers both end up in
 * AssetWriter::enqueue under this input's index.
 */
#include "media/AssetWriterInput.h"

#include "media/AssetWriter.h"

namespace lumora::media {

// The nullptr_t parameter lets std::make_shared in the factories reach this public constructor;
// writer_ and index_ keep their unattached defaults.
AssetWriterInput::AssetWriterInput(MediaType type, std::nullptr_t) : mediaType_(type) {}

std::shared_ptr<AssetWriterInput> AssetWriterInput::makeVideo(VideoOutputSettings settings) {
    auto input = std::make_shared<AssetWriterInput>(MediaType::Video, nullptr);
    input->video_ = std::move(settings);
    return input;
}

std::shared_ptr<AssetWriterInput> AssetWriterInput::makeAudio(AudioOutputSettings settings) {
    auto input = std::make_shared<AssetWriterInput>(MediaType::Audio, nullptr);
    input->audio_ = settings;
    return input;
}

bool AssetWriterInput::isReadyForMoreMediaData() const {
    return writer_ && writer_->inputReady(index_);
}

bool AssetWriterInput::waitUntilReadyForMoreMediaData() const {
    return writer_ && writer_->waitUntilInputReady(index_);
}

bool AssetWriterInput::appendSampleBuffer(const std::shared_ptr<SampleBuffer>& sample) {
    if (!writer_ || !sample)
        return false;
    // A video sample goes through appendPicture, so it gets the same numeric-time check as
    // pictures given directly.
    if (mediaType_ == MediaType::Video) {
        if (!sample->imageBuffer())
            return false;
        return appendPicture(sample->imageBuffer(), sample->presentationTimeStamp());
    }
    // A sound buffer with no frames or no planes is refused before it reaches the queue.
    if (sample->frameCount() <= 0 || sample->planes().empty())
        return false;
    // An audio item carries no picture; its time is the buffer's presentation time.
    return writer_->enqueue(index_, {nullptr, sample, sample->presentationTimeStamp()});
}

bool AssetWriterInput::appendPicture(std::shared_ptr<PixelBuffer> picture, Time presentationTime) {
    // A time that is not numeric is refused, so a queued video item always has a usable
    // presentation time.
    if (!writer_ || !picture || mediaType_ != MediaType::Video || !presentationTime.isNumeric())
        return false;
    return writer_->enqueue(index_, {std::move(picture), nullptr, presentationTime});
}

void AssetWriterInput::markAsFinished() {
    if (writer_)
        writer_->inputFinished(index_);
}

} // namespace lumora::media
