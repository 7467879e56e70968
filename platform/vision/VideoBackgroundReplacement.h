#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "gfx/Image.h"
#include "media/ExportSession.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumora::media {
class Asset;
class VideoCompositionRequest;
} // namespace lumora::media

namespace lumora::vision {

class BackdropCompositor;
class PersonMaskSmoother;

// Replaces everything behind the person in every frame of a video with one
// still picture and writes the result as a new QuickTime movie in the
// temporary folder. The movie keeps the source's sound as it was (copied,
// not re-encoded), its frame count and frame times; sideways recordings
// come out upright, as they are shown. A video in which no frame shows a
// person gets no movie at all: it would be the background alone.
class VideoBackgroundReplacement : public std::enable_shared_from_this<VideoBackgroundReplacement> {
public:
    struct Outcome {
        // The new movie; nothing when the replacement failed or found nobody.
        std::optional<foundation::Url> movie;
        // Every frame was read and none showed a person.
        bool noPersonFound = false;
    };
    using Completion = std::function<void(Outcome)>;

    // Where the time of the frames went, for benchmarks.
    struct Timings {
        std::int64_t frames = 0;
        double networkSeconds = 0;
        double frameStepSeconds = 0;
    };

    static std::shared_ptr<VideoBackgroundReplacement> make(foundation::Url video,
                                                            gfx::Image background);

    // Returns at once. The completion runs exactly once, on a thread of the
    // replacement's own, with the new movie, or with nothing when it failed
    // or found nobody; the replacement keeps itself alive until then. A
    // second call does nothing.
    void start(Completion completion);

    Timings timings() const;

    VideoBackgroundReplacement(foundation::Url video, gfx::Image background);
    ~VideoBackgroundReplacement();

private:
    void run();
    [[nodiscard]] foundation::Result<void> renderPictures();
    void joinSound(const foundation::Url& pictures, media::ExportSession::Preset preset);
    void replaceFrame(media::VideoCompositionRequest& request);
    [[nodiscard]] foundation::Result<std::vector<float>>
    steadied(foundation::Result<std::vector<float>> probabilities,
             const media::VideoCompositionRequest& request);
    void noteWhetherPersonShows(const std::vector<float>& probabilities);
    void fail(const foundation::Error& error);
    void finish(Outcome outcome);

    const foundation::Url video_;
    const gfx::Image background_;
    std::shared_ptr<media::Asset> asset_;
    std::unique_ptr<BackdropCompositor> compositor_;
    std::unique_ptr<PersonMaskSmoother> smoother_;
    Completion completion_;
    std::atomic<bool> started_ = false;
    std::atomic<bool> frameFailed_ = false;
    std::atomic<bool> personFound_ = false;

    mutable std::mutex timingsMutex_;
    Timings timings_;
    std::optional<foundation::Error> frameError_;
};

} // namespace lumora::vision
