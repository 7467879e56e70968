#include "vision/VideoWatermarkProcessor.h"

#include "foundation/FileManager.h"
#include "foundation/Uuid.h"
#include "vision/WatermarkMediaItem.h"
#include "vision/WatermarkPass.h"

#include <thread>

namespace lumora::vision {

namespace {

foundation::Error processorError(int code, const std::string& message) {
    return foundation::Error{"vision.watermark", code, message};
}

foundation::Url newMovieUrl() {
    return foundation::FileManager::defaultManager().temporaryDirectory().appendingPathComponent(
        "watermark-" + foundation::Uuid::make().string() + ".mp4");
}

} // namespace

std::shared_ptr<VideoWatermarkProcessor> VideoWatermarkProcessor::make() {
    return std::make_shared<VideoWatermarkProcessor>();
}

void VideoWatermarkProcessor::process(std::shared_ptr<WatermarkMediaItem> item,
                                      Completion completion) {
    bool refused = busy_;
    busy_ = true;
    // The thread holds the processor, so it lives until its completion ran.
    std::thread([self = shared_from_this(), item = std::move(item),
                 completion = std::move(completion), refused] {
        if (refused) {
            if (completion)
                completion(processorError(2, "The processor is already at work."));
            return;
        }
        self->run(item, completion);
    }).detach();
}

void VideoWatermarkProcessor::run(const std::shared_ptr<WatermarkMediaItem>& item,
                                  const Completion& completion) {
    foundation::Result<foundation::Url> outcome =
        processorError(1, "There is no video to process.");
    if (item) {
        foundation::Url output = newMovieUrl();
        WatermarkPass pass(item, output);
        auto written = pass.run();
        outcome = written ? foundation::Result<foundation::Url>(output)
                          : foundation::Result<foundation::Url>(written.error());
    }
    if (completion)
        completion(std::move(outcome));
}

} // namespace lumora::vision
