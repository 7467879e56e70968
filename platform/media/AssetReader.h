#pragma once

#include "foundation/Error.h"
#include "media/Asset.h"
#include "media/TimeRange.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumora::media {

class AssetReaderTrackOutput;

// Reads an asset's samples through track outputs. Not for use from two
// threads at once.
class AssetReader : public std::enable_shared_from_this<AssetReader> {
public:
    enum class Status { Unknown, Reading, Completed, Failed, Cancelled };

    // Fails when the asset cannot be read at all.
    static foundation::Result<std::shared_ptr<AssetReader>> make(std::shared_ptr<Asset> asset);

    const std::shared_ptr<Asset>& asset() const { return asset_; }
    // Only samples presented within the range are delivered (the whole
    // time line by default). Set it before startReading().
    void setTimeRange(TimeRange range) { timeRange_ = range; }
    TimeRange timeRange() const { return timeRange_; }

    bool canAddOutput(const std::shared_ptr<AssetReaderTrackOutput>& output) const;
    void addOutput(std::shared_ptr<AssetReaderTrackOutput> output);
    const std::vector<std::shared_ptr<AssetReaderTrackOutput>>& outputs() const { return outputs_; }

    // Opens the outputs; false (status Failed, with an error) when one cannot
    // be opened.
    bool startReading();
    void cancelReading();

    Status status() const;
    std::optional<foundation::Error> error() const;

    AssetReader(std::shared_ptr<Asset> asset, std::nullptr_t);

private:
    friend class AssetReaderTrackOutput;
    void outputFailed(const foundation::Error& error);
    void outputFinished();

    std::shared_ptr<Asset> asset_;
    TimeRange timeRange_ = TimeRange::make(Time::zero(), Time::positiveInfinity());
    std::vector<std::shared_ptr<AssetReaderTrackOutput>> outputs_;
    mutable std::mutex mutex_;
    Status status_ = Status::Unknown;
    std::optional<foundation::Error> error_;
};

} // namespace lumora::media
