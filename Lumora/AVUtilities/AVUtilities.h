#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "media/Asset.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace lumora {

// Media helpers of the app: the frame reversal.
class AVUtilities {
public:
    AVUtilities() = default;
    virtual ~AVUtilities() = default;

    // How much decoded picture data one spill file may hold; tests make it
    // small to exercise groups of pictures split across several passes.
    struct ReversalLimits {
        size_t spillBytes = size_t(768) << 20;
    };

    // Writes the last video track of `of` to `outputURL` (no file may exist
    // there) as a QuickTime movie, whatever the name, with the pictures in
    // reverse order on the source's own time line: output frame i shows
    // source frame n-1-i at source frame i's time. Size, transform and data
    // rate follow the source track; there is no sound.
    //
    // Runs on the caller's thread and returns once every picture has been
    // handed to the writer and the writer has been asked to finish. Memory
    // stays bounded whatever the length: the track is decoded a group of
    // pictures at a time from the end, through a scratch file.
    //
    // The completion runs exactly once, after the decoding thread has ended
    // and the scratch files are gone. On success it runs on the writer's
    // thread with an asset for `outputURL`. On failure (on the caller's
    // thread before this returns, or on the writer's thread when the writer
    // fails) it gets the line written to the debug log, followed by what
    // lies behind it when known (a missing file, a folder, no room); nothing
    // is left at `outputURL`.
    using Outcome = foundation::Result<std::shared_ptr<media::Asset>>;
    using Completion = std::function<void(Outcome)>;
    static void reverseFrames(std::shared_ptr<media::Asset> of, const foundation::Url& outputURL,
                              Completion completion);
    static void reverseFrames(std::shared_ptr<media::Asset> of, const foundation::Url& outputURL,
                              Completion completion, const ReversalLimits& limits);
};

} // namespace lumora
