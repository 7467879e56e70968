#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"

#include <functional>
#include <memory>

namespace lumora::vision {

class WatermarkMediaItem;

// Burns an item's elements into every frame of its video. The new movie
// keeps the source's frame times, display transform and sound, and lies in
// the temporary folder under a name of the processor's choosing.
class VideoWatermarkProcessor : public std::enable_shared_from_this<VideoWatermarkProcessor> {
public:
    // The URL of the finished movie, or why there is none.
    using Completion = std::function<void(foundation::Result<foundation::Url>)>;

    static std::shared_ptr<VideoWatermarkProcessor> make();

    // Returns at once. The work runs on a thread of the processor's own,
    // which also calls the completion, exactly once; the processor keeps
    // itself alive until then, so the caller need not hold it. A processor
    // handles one item: a second call is refused through its own completion.
    void process(std::shared_ptr<WatermarkMediaItem> item, Completion completion);

private:
    void run(const std::shared_ptr<WatermarkMediaItem>& item, const Completion& completion);

    bool busy_ = false;
};

} // namespace lumora::vision
