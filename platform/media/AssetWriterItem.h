#pragma once

#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"
#include "media/Time.h"

#include <memory>

namespace lumora::media {

// One appended piece of media waiting in a writer input's queue: a picture
// or a buffer of sound, at its presentation time.
struct AssetWriterItem {
    std::shared_ptr<PixelBuffer> picture;
    std::shared_ptr<SampleBuffer> sample;
    Time time;
};

} // namespace lumora::media
