#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "gfx/Size.h"
#include "media/Time.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumora::media {
class Asset;
class Composition;
class CompositionTrack;
class ExportSession;
class VideoComposition;
class VideoCompositionLayerInstruction;
} // namespace lumora::media

namespace lumora {

// Joins clips end to end into "mergedVideo.mp4" in the temporary folder:
// every clip drawn into one frame, scaled and centred by its own transform
// (portrait clips turned upright), every clip with its own sound or the
// app's silent track under it.
class KVVideoManager {
public:
    // The output URL when the export completed; otherwise the export's
    // error, or why no export could be started.
    using Completion = std::function<void(foundation::Result<foundation::Url>)>;

    static KVVideoManager& shared();
    virtual ~KVVideoManager() = default;

    const gfx::Size defaultSize{1920, 1080};

    double videoDuration() const { return videoDuration_; }
    void setVideoDuration(double duration) { videoDuration_ = duration; }
    double imageDuration() const { return imageDuration_; }
    void setImageDuration(double duration) { imageDuration_ = duration; }

    // Builds the movie on the caller's thread and returns; its export
    // starts once the merge has its turn at the working files (waited for
    // on a global queue). The completion runs once, on the main queue, for
    // every end of the export.
    virtual void mergeVideos(const std::vector<std::shared_ptr<media::Asset>>& assets,
                             bool animated, Completion completion);

    // Whether the clip can be merged: it has a video track and at least one
    // of its pictures can be read. The reason when not; a header alone,
    // however long it says the clip is, shows nothing.
    static foundation::Result<void> readablePicture(const media::Asset& asset);

    // The clip's layer: its transform (scaled to the render size, centred,
    // upright) set at the clip's start.
    std::shared_ptr<media::VideoCompositionLayerInstruction>
    layerInstruction(const media::CompositionTrack& track, const media::Asset& asset,
                     gfx::Size renderSize, media::Time at) const;
    void removeFileIfExists(const foundation::Url& url) const;
    void finishExport(const std::shared_ptr<media::ExportSession>& session,
                      const foundation::Url& outputUrl, const Completion& completion) const;

    KVVideoManager(const KVVideoManager&) = delete;
    KVVideoManager& operator=(const KVVideoManager&) = delete;

protected:
    KVVideoManager() = default;

private:
    std::vector<std::shared_ptr<media::Asset>>
    clipsToPlace(const std::vector<std::shared_ptr<media::Asset>>& assets,
                 std::vector<std::string>& leftOut) const;
    // Writes the movie to "mergedVideo.mp4" (beside it when one of the
    // clips read from `sources` is that file); the completion runs once, on
    // the main queue.
    void exportMerge(const std::shared_ptr<media::Composition>& composition,
                     const std::shared_ptr<media::VideoComposition>& videoComposition,
                     const std::vector<foundation::Url>& sources, Completion completion);
    // Gives a movie written beside "mergedVideo.mp4" that name once its
    // export completed, or removes it; the error when it could not take it.
    [[nodiscard]] static foundation::Result<void> settleBeside(const media::ExportSession& session,
                                                               const foundation::Url& written,
                                                               const foundation::Url& outputUrl);

    double videoDuration_ = 30;
    double imageDuration_ = 5;
};

} // namespace lumora
