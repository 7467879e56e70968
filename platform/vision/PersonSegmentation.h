#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "gfx/Image.h"
#include "vision/VideoBackgroundReplacement.h"

namespace lumora::vision {

// The image segmentation facility: finds the person in a picture. Cheap to
// make; every object shares the process's one network.
class PersonSegmentation {
public:
    // Less of a picture than this found to be person is taken for nobody:
    // the network leaves a few stray specks on an empty scene. The photo
    // tool and the video background replacement both judge by it.
    static constexpr double smallestPersonShare = 0.005;

    // A mask with the pixel size of the picture's stored bitmap, at scale 1:
    // opaque grey, light where the person is and dark elsewhere, its edge
    // on the picture's own edges (see PersonMaskRefiner). The model
    // finds the foreground, so an animal or an object may be light too. An
    // empty picture or a missing model is an error.
    [[nodiscard]] foundation::Result<gfx::Image> segmentPersonMask(const gfx::Image& picture) const;

    // Replaces everything behind the person in every frame of the video with
    // the picture, fitted to the frame (see VideoBackgroundReplacement).
    // Returns at once; the completion runs once, on a thread of its own,
    // with the new movie's file, or with nothing when it failed or no frame
    // showed a person (which the outcome tells apart).
    void replaceVideoBackground(const foundation::Url& videoURL, const gfx::Image& backgroundImage,
                                VideoBackgroundReplacement::Completion completion) const;
};

} // namespace lumora::vision
