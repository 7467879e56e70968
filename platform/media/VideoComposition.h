#pragma once

#include "foundation/Error.h"
#include "gfx/Image.h"
#include "gfx/Size.h"
#include "media/Time.h"
#include "media/VideoCompositionInstruction.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumora::media {

class Asset;
class Composition;

// One frame handed to a video composition's handler: the source picture
// (the asset's frame, upright at the render size), its time and, in an
// export, its place among the exported frames. The handler finishes it with
// the picture to show; a request left unfinished, or finished with an
// error, shows the source picture unchanged.
class VideoCompositionRequest {
public:
    VideoCompositionRequest(gfx::Image source, Time time,
                            std::optional<std::int64_t> frameIndex = std::nullopt)
        : source_(std::move(source)), time_(time), frameIndex_(frameIndex) {}

    const gfx::Image& sourceImage() const { return source_; }
    Time compositionTime() const { return time_; }
    // Counted from 0 in an export; nothing when a player renders the frame.
    // Lets a handler whose frames arrive out of order put them back in order.
    std::optional<std::int64_t> frameIndex() const { return frameIndex_; }

    void finish(gfx::Image output) { output_ = std::move(output); }
    void finishWithError(foundation::Error error) { error_ = std::move(error); }

    const std::optional<gfx::Image>& output() const { return output_; }
    const std::optional<foundation::Error>& error() const { return error_; }

private:
    gfx::Image source_;
    Time time_;
    std::optional<std::int64_t> frameIndex_;
    std::optional<gfx::Image> output_;
    std::optional<foundation::Error> error_;
};

// How the video tracks of a composition become one picture per frame:
// the render size, the frame rate and the instructions over time, or a
// handler that turns each source frame into the output frame.
class VideoComposition {
public:
    // Runs for every frame, and finishes the request before it returns. A
    // player and an export may render the same composition at once, so the
    // handler runs on several threads concurrently: it must make its own
    // filter objects for each call (or otherwise be reentrant).
    using Handler = std::function<void(VideoCompositionRequest&)>;

    static std::shared_ptr<VideoComposition> make();
    // The asset's video tracks as a plain player shows them: each at its
    // preferred transform; the render size is the first video track's
    // natural size so transformed; the frame rate is the track's.
    static std::shared_ptr<VideoComposition>
    fromPropertiesOfAsset(const std::shared_ptr<Asset>& asset);
    // The same, with every frame passed through the handler.
    static std::shared_ptr<VideoComposition> withHandler(const std::shared_ptr<Asset>& asset,
                                                         Handler handler);
    // The first video track of a composition at its preferred transform.
    static std::shared_ptr<VideoComposition>
    fromPropertiesOfComposition(const Composition& composition);

    gfx::Size renderSize() const { return renderSize_; }
    void setRenderSize(gfx::Size size) { renderSize_ = size; }
    Time frameDuration() const { return frameDuration_; }
    void setFrameDuration(Time duration) { frameDuration_ = duration; }

    const std::vector<std::shared_ptr<VideoCompositionInstruction>>& instructions() const {
        return instructions_;
    }
    void setInstructions(std::vector<std::shared_ptr<VideoCompositionInstruction>> instructions) {
        instructions_ = std::move(instructions);
    }
    // The instruction in force at a time; nothing when none covers it.
    std::shared_ptr<const VideoCompositionInstruction> instructionAt(Time time) const;

    const Handler& handler() const { return handler_; }
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    // A handler that keeps nothing from one frame to the next (or puts
    // the frames back in order by their index) lets an export run it on
    // several frames at once, finishing them out of order. Off by default:
    // a handler that carries state across frames sees them one at a time,
    // in increasing time.
    bool handlesFramesIndependently() const { return handlesFramesIndependently_; }
    void setHandlesFramesIndependently(bool independent) {
        handlesFramesIndependently_ = independent;
    }

    // The picture size in whole pixels: rounded and at least 2. An odd side
    // stays odd; the encoder pads it, as it does every odd picture.
    int pixelWidth() const;
    int pixelHeight() const;

private:
    gfx::Size renderSize_;
    Time frameDuration_ = Time::make(1, 30);
    std::vector<std::shared_ptr<VideoCompositionInstruction>> instructions_;
    Handler handler_;
    bool handlesFramesIndependently_ = false;
};

} // namespace lumora::media
