#pragma once

// Internal to the media module (FFmpeg types): what an export session writes
// when it has a video composition.

#include "foundation/Error.h"
#include "media/CompositionTrack.h"
#include "media/ExportTrackSources.h"

#include <memory>
#include <optional>
#include <vector>

namespace lumora::media {

class Composition;
class CompositionTrack;
class VideoComposition;

// The composition's audio tracks laid on one track, one after another in
// time order (where two overlap, the earlier one keeps the overlap); nothing
// when there is no audio. Sound after `until` is cut off.
std::optional<CompositionTrack> joinedAudioTrack(const Composition& composition,
                                                 std::optional<Time> until = std::nullopt);

// One H.264 track of the frames the video composition draws (when withVideo;
// the movie then ends where its instructions end) and one AAC track of the composition's audio
// tracks, played one after another on the time line (where two overlap, the earlier one keeps the
// overlap).
foundation::Result<std::vector<std::unique_ptr<ExportTrackSource>>>
makeComposedExportSources(std::shared_ptr<const Composition> composition,
                          std::shared_ptr<const VideoComposition> videoComposition, bool withVideo,
                          bool globalHeader);

} // namespace lumora::media
