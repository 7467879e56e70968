#include "media/AssetTrack.h"

#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"

#include <algorithm>
#include <vector>

namespace lumora::media {

AssetTrack::AssetTrack(const Asset* asset, Description description)
    : asset_(asset), d_(std::move(description)) {}

std::shared_ptr<const Asset> AssetTrack::asset() const {
    return asset_ ? asset_->weak_from_this().lock() : nullptr;
}

TimeRange AssetTrack::heldTimeRange() const {
    std::call_once(held_->once, [this] { held_->range = readHeldTimeRange(); });
    return held_->range;
}

TimeRange AssetTrack::readHeldTimeRange() const {
    TimeRange stated = timeRange();
    Time from = stated.start.isNumeric() ? stated.start : Time::zero();
    TimeRange nothing = TimeRange::make(from, Time::zero());
    auto owner = std::const_pointer_cast<Asset>(asset());
    std::shared_ptr<AssetTrack> self;
    for (const auto& track : owner ? owner->tracks() : std::vector<std::shared_ptr<AssetTrack>>{})
        if (track.get() == this)
            self = track;
    if (!self)
        return nothing;
    auto reader = AssetReader::make(owner);
    if (!reader)
        return nothing;
    auto output = AssetReaderTrackOutput::make(self, std::nullopt); // times only
    reader.value()->addOutput(output);
    if (!reader.value()->startReading())
        return nothing;
    // What could be read counts, also when the file breaks off later.
    std::vector<Time> times;
    Time onlyDuration = Time::invalid(); // of a track of one sample
    while (auto sample = output->copyNextSampleBuffer()) {
        Time at = sample->presentationTimeStamp();
        if (!at.isNumeric())
            continue;
        onlyDuration = sample->duration();
        times.push_back(at);
    }
    if (times.empty())
        return nothing;
    std::sort(times.begin(), times.end());
    // Samples before the track's start (a codec's priming) are not shown.
    Time first = stated.start.isNumeric() ? std::max(times.front(), stated.start) : times.front();
    // The last sample lasts as long as the usual step between samples:
    // containers often store no duration, or a token one, for a sample.
    Time last = stated.duration;
    if (times.size() > 1) {
        std::vector<Time> steps;
        for (size_t i = 1; i < times.size(); ++i)
            steps.push_back(times[i] - times[i - 1]);
        std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
        last = steps[steps.size() / 2];
    } else if (onlyDuration.isNumeric() && onlyDuration > Time::zero()) {
        last = onlyDuration;
    }
    Time end = last.isNumeric() ? times.back() + last : times.back();
    // Headers may claim more than the samples hold (a cut-off recording),
    // and a broken time scale makes the samples' own times claim hours of
    // a file that says it lasts seconds.
    if (stated.isValid() && stated.end().isNumeric() && stated.end() > first)
        end = std::min(end, stated.end());
    if (d_.fileDuration > Time::zero())
        end = std::min(end, first + d_.fileDuration);
    return TimeRange::fromTimeToTime(first, std::max(first, end));
}

} // namespace lumora::media
