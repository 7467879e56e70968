#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumora::media {
class ExportSession;
}

namespace lumora {

// The step at which a reversal stopped: the code of the error it reports.
enum class ReversalFailure {
    NoWorkingVideo = 1,
    SoundtrackExport,
    SampleReversal,
    FrameReversal,
    PictureReplacement,
    Recombination,
};

// One reversal of a working video, the picture always and the soundtrack
// when there is one.
//
// Without sound the reversed picture is the result: "outputvideo.mp4" in the
// temporary folder. With sound the soundtrack is copied to "out.m4a", its
// samples reversed into "reverse.m4a", the picture reversed into
// "outputvideo.mp4" and both recombined into "newVideo.mp4" in Documents,
// the result. When the working video is "outputvideo.mp4" itself, the
// picture is written beside it and replaces it only once complete.
//
// The working video is only read: a run that fails leaves it, and any
// earlier result, as it was. Each failure is written to the debug log once,
// by the step that met it.
class ReversalEngine : public std::enable_shared_from_this<ReversalEngine> {
public:
    using Completion = std::function<void(foundation::Result<foundation::Url>)>;
    static constexpr const char* errorDomain = "Reversal";

    // Starts a run on `working` and returns; the frames and the soundtrack
    // are worked on other queues. The completion runs exactly once, on the
    // main queue, with the result's URL or the error of the failed step
    // (its code a ReversalFailure).
    static void reverse(const std::optional<foundation::Url>& working, Completion completion);

    // Only reverse() makes an engine: it keeps itself alive until it reports.
    class Key {
        friend class ReversalEngine;
        Key() = default;
    };
    ReversalEngine(Key, foundation::Url working, Completion completion);

private:
    void start();
    void reversePictureOnly();
    void exportSoundtrackFirst();
    void soundtrackExported(const std::shared_ptr<media::ExportSession>& session);
    // Writes the reversed picture to "outputvideo.mp4", then runs `next` on
    // the writer's queue; reports the failure instead when it cannot.
    void reversePicture(std::function<void()> next);
    // The length of the picture that is reversed, when the file says it.
    std::optional<double> pictureSeconds() const;
    void recombine(const foundation::Url& reversedSound);

    void succeed(const foundation::Url& result);
    // The step has written its own line to the debug log.
    void fail(ReversalFailure step, const std::string& message);
    // Writes the line, then fails.
    void failWithLine(ReversalFailure step, const std::string& line);

    foundation::Url working_;
    Completion completion_;
};

} // namespace lumora
