/*
 * A reader accepts outputs only before it starts, and then moves under its mutex from Unknown to
 * Reading and on to Completed, Failed or Cancelled. startReading opens each output in turn. After
 * that the outputs report back through outputFailed and outputFinished, which change the status
 * only while it is Reading, so the first end state stays.
 */
#include "media/AssetReader.h"

#include "media/AssetReaderTrackOutput.h"
#include "media/ReaderError.h"

#include <algorithm>

namespace lumora::media {

AssetReader::AssetReader(std::shared_ptr<Asset> asset, std::nullptr_t) : asset_(std::move(asset)) {}

foundation::Result<std::shared_ptr<AssetReader>> AssetReader::make(std::shared_ptr<Asset> asset) {
    if (!asset)
        return readerError(ReaderError::NoAsset, "No asset to read.");
    if (auto error = asset->error())
        return *error;
    return std::make_shared<AssetReader>(std::move(asset), nullptr);
}

bool AssetReader::canAddOutput(const std::shared_ptr<AssetReaderTrackOutput>& output) const {
    // Outputs are accepted only before reading starts, and only for a track whose owning asset is
    // this reader's asset.
    if (!output || status() != Status::Unknown || !output->track())
        return false;
    auto owner = output->track()->asset();
    if (owner.get() != asset_.get())
        return false;
    if (std::find(outputs_.begin(), outputs_.end(), output) != outputs_.end())
        return false;
    // An output already attached to a reader, this one or another, is refused.
    return output->reader_ == nullptr;
}

void AssetReader::addOutput(std::shared_ptr<AssetReaderTrackOutput> output) {
    if (!canAddOutput(output))
        return;
    output->reader_ = this;
    outputs_.push_back(std::move(output));
}

bool AssetReader::startReading() {
    {
        std::lock_guard lock(mutex_);
        if (status_ != Status::Unknown)
            return false;
        // The status is set before the outputs start so that a failure they report, which counts
        // only while Reading, is recorded.
        status_ = Status::Reading;
    }
    for (auto& output : outputs_) {
        // An output that failed to position has already reported through fail, so this second
        // report changes nothing. The outputs after it are left unopened.
        if (auto started = output->start(this, timeRange_); !started) {
            outputFailed(started.error());
            return false;
        }
    }
    return true;
}

void AssetReader::cancelReading() {
    std::lock_guard lock(mutex_);
    if (status_ == Status::Reading || status_ == Status::Unknown)
        status_ = Status::Cancelled;
}

AssetReader::Status AssetReader::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<foundation::Error> AssetReader::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void AssetReader::outputFailed(const foundation::Error& error) {
    std::lock_guard lock(mutex_);
    if (status_ == Status::Reading) {
        status_ = Status::Failed;
        error_ = error;
    }
}

void AssetReader::outputFinished() {
    std::lock_guard lock(mutex_);
    if (status_ != Status::Reading)
        return;
    // Complete once no output has anything left. An output with random
    // access may still be reset to another range, so it keeps us reading.
    for (const auto& output : outputs_) {
        if (output->supportsRandomAccess() || !output->finished())
            return;
    }
    status_ = Status::Completed;
}

} // namespace lumora::media
