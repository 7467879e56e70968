/*
 * Burns an item's elements into its video on a detached thread, one item per processor. process
 * decides before starting the thread whether this call is refused. The thread either reports the
 * refusal (error 2) or calls run, which writes to a new UUID-named mp4 in the temporary folder
 * through burnIn. burnIn turns thrown exceptions into errors 3 and 4 and removes any partial
 * movie. A null item gives error 1.
 */
#include "vision/VideoWatermarkProcessor.h"

#include "foundation/FileManager.h"
#include "foundation/Uuid.h"
#include "vision/WatermarkMediaItem.h"
#include "vision/WatermarkPass.h"

#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace lumora::vision {

namespace {

// Every processor error has the domain "vision.watermark".
foundation::Error processorError(int code, const std::string& message) {
    return foundation::Error{"vision.watermark", code, message};
}

void removePartialMovie(const foundation::Url& url) {
    auto& files = foundation::FileManager::defaultManager();
    if (files.fileExists(url))
        (void)files.removeItem(url);
}

foundation::Url newMovieUrl() {
    return foundation::FileManager::defaultManager().temporaryDirectory().appendingPathComponent(
        "watermark-" + foundation::Uuid::make().string() + ".mp4");
}

// The processor's thread ends with a reason whatever the pass throws: memory
// runs out first, on any picture. The pass leaves no partial movie.
foundation::Result<void> burnIn(const std::shared_ptr<WatermarkMediaItem>& item,
                                const foundation::Url& output) {
    try {
        WatermarkPass pass(item, output);
        return pass.run();
    } catch (const std::bad_alloc&) {
        removePartialMovie(output);
        return processorError(3, "Out of memory while burning the overlay into the video.");
    } catch (const std::exception& error) {
        removePartialMovie(output);
        return processorError(4, std::string("The overlay could not be burned in: ") +
                                     error.what() + ".");
    }
}

} // namespace

std::shared_ptr<VideoWatermarkProcessor> VideoWatermarkProcessor::make() {
    return std::make_shared<VideoWatermarkProcessor>();
}

void VideoWatermarkProcessor::process(std::shared_ptr<WatermarkMediaItem> item,
                                      Completion completion) {
    // The refusal is fixed here, before any thread starts, so a second call is refused even if the
    // first call's thread has not begun.
    bool refused = busy_;
    busy_ = true;
    // The thread holds the processor, so it lives until its completion ran.
    try {
        // If the thread cannot be created, the completion runs at once on the caller's thread.
        // busy_ stays set, so later calls are refused as well.
        std::thread([self = shared_from_this(), item = std::move(item), completion, refused] {
            if (refused) {
                if (completion)
                    completion(processorError(2, "The processor is already at work."));
                return;
            }
            self->run(item, completion);
        }).detach();
    } catch (const std::system_error& error) {
        // Without a thread of its own the burn-in fails, and says so at once.
        if (completion)
            completion(processorError(5, std::string("Could not start the burn-in: ") +
                                             error.what() + "."));
    }
}

void VideoWatermarkProcessor::run(const std::shared_ptr<WatermarkMediaItem>& item,
                                  const Completion& completion) {
    // The result starts as error 1 and is replaced only when there is an item.
    foundation::Result<foundation::Url> outcome =
        processorError(1, "There is no video to process.");
    if (item) {
        foundation::Url output = newMovieUrl();
        // On success the result is the output URL chosen here.
        auto written = burnIn(item, output);
        outcome = written ? foundation::Result<foundation::Url>(output)
                          : foundation::Result<foundation::Url>(written.error());
    }
    if (completion)
        completion(std::move(outcome));
}

} // namespace lumora::vision
