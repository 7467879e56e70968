/*
 * Two helpers for the trimmer. exportTrimmedVideo turns a request into range-export settings, with
 * the end capped at maximumSeconds after start, and returns the output URL once the write
 * succeeds. videoFrameTimes reads the stored samples of the first decodable video track and
 * returns their presentation times, sorted.
 */
#include "vision/VideoTrimExport.h"

#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/MediaType.h"
#include "media/RangeExport.h"

#include <algorithm>

namespace lumora::vision {

foundation::Result<foundation::Url> exportTrimmedVideo(const VideoTrimRequest& request) {
    media::RangeExportSettings settings;
    settings.source = request.source;
    settings.start = request.start;
    // The time uses a timescale of 600. For example, start 10 s with the default cap of 350 s and
    // an infinite end gives an end of 360 s.
    media::Time longest = media::Time::makeWithSeconds(request.maximumSeconds, 600);
    settings.end = std::min(request.end, request.start + longest);
    settings.boxWidth = request.boxWidth;
    settings.boxHeight = request.boxHeight;
    settings.output = request.output;
    if (auto written = media::RangeExport::write(settings); !written)
        return written.error();
    return request.output;
}

// Returns empty when there is no decodable track, when no reader can be made, or when reading does
// not start. Samples arrive in stored order, which need not be presentation order, hence the sort.
std::vector<media::Time> videoFrameTimes(const foundation::Url& source) {
    std::vector<media::Time> times;
    auto asset = media::Asset::make(source);
    auto tracks = asset->tracks(media::MediaType::Video);
    // The track the export reads.
    auto track =
        std::find_if(tracks.begin(), tracks.end(), [](const auto& t) { return t->isDecodable(); });
    auto reader = media::AssetReader::make(asset);
    if (track == tracks.end() || !reader)
        return times;
    // Stored samples, not decoded: their times are all the strip needs.
    auto output = media::AssetReaderTrackOutput::make(*track, std::nullopt);
    reader.value()->addOutput(output);
    if (!reader.value()->startReading())
        return times;
    while (auto sample = output->copyNextSampleBuffer())
        times.push_back(sample->presentationTimeStamp());
    std::sort(times.begin(), times.end());
    return times;
}

} // namespace lumora::vision
