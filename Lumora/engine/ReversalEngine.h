#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumora::media {
class ExportSession;
}

namespace lumora {

class WorkingFiles;

// The step at which a reversal stopped: the code of the error it reports.
enum class ReversalFailure {
    NoWorkingVideo = 1,
    SoundtrackExport,
    SampleReversal,
    FrameReversal,
    PictureReplacement,
    Recombination,
    // The video to reverse is one of the files the run writes.
    WorkingFileInput,
};

// One reversal of a working video, the picture always and the soundtrack
// when there is one.
//
// Without sound the reversed picture is the result: "outputvideo.mp4" in the
// temporary folder. With sound the soundtrack is copied to "out.m4a" and its
// samples reversed into "reverse.m4a" while the picture is reversed into
// "outputvideo.mp4"; both are then recombined into "newVideo.mp4" in
// Documents, the result. When the working video is "outputvideo.mp4" itself, the
// picture is written beside it and replaces it only once complete.
//
// Runs take turns on these files, across processes too: a run waits until
// the one before has reported.
//
// The working video is only read: a run that fails leaves it, and any
// earlier result, as it was. Each failure is written to the debug log by
// the step that met it, and a failed recombination gets the run's own line
// too, with the same reason; when the soundtrack and the picture both fail,
// the soundtrack's failure is the one reported, as when one came after the
// other.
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
    ~ReversalEngine();

private:
    using Failed = std::function<void(const foundation::Error&)>;

    void takeWorkingFiles();
    // Runs `work`; what it throws becomes a failure of `step`, given to
    // `failed` after its line is logged.
    static void guarded(ReversalFailure step, const std::function<void()>& work,
                        const Failed& failed);
    void start();
    void reversePictureOnly();
    void reverseSoundAndPicture();
    void soundtrackExported(const media::ExportSession& session);
    // Counts down the soundtrack and the picture; the last one in reports
    // or recombines.
    void partDone();
    // Writes the reversed picture to "outputvideo.mp4" on a queue of its
    // own, then tells `done` how that went (on the writer's queue).
    void reversePicture(std::function<void(foundation::Result<void>)> done);
    // Gives a picture written beside "outputvideo.mp4" that file's name.
    [[nodiscard]] static foundation::Result<void> settledPicture(const foundation::Url& written);
    // The length of the picture that is reversed, when the file says it.
    std::optional<double> pictureSeconds() const;
    void recombine(const foundation::Url& reversedSound);

    void succeed(const foundation::Url& result);
    void report(foundation::Result<foundation::Url> result);
    // The step has written its own line to the debug log.
    void fail(const foundation::Error& failure);
    // The failure of `step`, with no line in the debug log yet.
    static foundation::Error failure(ReversalFailure step, const std::string& message);
    // Writes the line to the debug log and gives the failure to report.
    static foundation::Error failureWithLine(ReversalFailure step, const std::string& line);

    foundation::Url working_;
    Completion completion_;
    // Each written by one part before it counts down; read by the last.
    std::mutex partsMutex_;
    int partsLeft_ = 2;
    foundation::Result<foundation::Url> reversedSound_ =
        failure(ReversalFailure::SampleReversal, "The soundtrack was not reversed");
    foundation::Result<void> reversedPicture_;
    // Held from the start of the run until its completion has returned.
    std::shared_ptr<WorkingFiles> workingFiles_;
    std::atomic<bool> reported_ = false;
};

} // namespace lumora
