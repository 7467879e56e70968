#include "engine/ReversalEngine.h"

#include "AVUtilities/AVUtilities.h"
#include "engine/CompositionExport.h"
#include "engine/Recombination.h"
#include "engine/SampleReversal.h"
#include "engine/SoundtrackExport.h"
#include "engine/WorkingFiles.h"
#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/ExportSession.h"
#include "media/MediaType.h"

#include <atomic>
#include <exception>

namespace lumora {

namespace {

constexpr const char* reversedPictureName = "outputvideo.mp4";

foundation::Url reversedPictureUrl() {
    return WorkingFiles::temporaryFile(reversedPictureName);
}

// Where the reversed picture is written: "outputvideo.mp4" itself (an old
// one removed first), or a file beside it when the run reads that very file,
// which must stay whole until the frames are out. A removal that fails shows
// up as a failed frame reversal.
foundation::Url reversedPictureTarget(const foundation::Url& working) {
    auto& files = foundation::FileManager::defaultManager();
    foundation::Url output = reversedPictureUrl();
    foundation::Url target =
        files.isSameFile(working, output) ? files.replacementUrl(output) : output;
    static_cast<void>(files.removeItem(target));
    return target;
}

// Gives a picture written beside "outputvideo.mp4" that file's name.
[[nodiscard]] foundation::Result<void> settleReversedPicture(const foundation::Url& written) {
    foundation::Url output = reversedPictureUrl();
    if (written == output)
        return {};
    return foundation::FileManager::defaultManager().replaceItem(output, written);
}

} // namespace

void ReversalEngine::reverse(const std::optional<foundation::Url>& working, Completion completion) {
    auto engine = std::make_shared<ReversalEngine>(Key{}, working.value_or(foundation::Url{}),
                                                   std::move(completion));
    if (!working) {
        engine->fail(
            failureWithLine(ReversalFailure::NoWorkingVideo, "There is no video to reverse"));
        return;
    }
    // Waiting for another run to let go of the working files must not
    // freeze the caller's queue (the main queue, in the editor).
    foundation::DispatchQueue::global(foundation::Qos::UserInitiated).async([engine] {
        engine->takeWorkingFiles();
        guarded(
            ReversalFailure::FrameReversal, [engine] { engine->start(); },
            [engine](const foundation::Error& failure) { engine->fail(failure); });
    });
}

// Each run holds the working files until it has reported.
void ReversalEngine::takeWorkingFiles() {
    workingFiles_ = WorkingFiles::take("The reversal");
}

void ReversalEngine::guarded(ReversalFailure step, const std::function<void()>& work,
                             const Failed& failed) {
    try {
        work();
    } catch (const std::exception& error) {
        failed(failureWithLine(step, std::string("The reversal stopped: ") + error.what()));
    }
}

ReversalEngine::ReversalEngine(Key, foundation::Url working, Completion completion)
    : working_(std::move(working)), completion_(std::move(completion)) {}

ReversalEngine::~ReversalEngine() = default;

void ReversalEngine::start() {
    // The soundtrack's files are removed or replaced while the picture is
    // still being read: a working video that is one of them would be lost.
    if (auto own = WorkingFiles::oneOf(working_, {WorkingFiles::temporaryFile("out.m4a"),
                                                  WorkingFiles::temporaryFile("reverse.m4a")})) {
        fail(failureWithLine(ReversalFailure::WorkingFileInput,
                             "Could not reverse \"" + working_.path() + "\": it is " +
                                 own->lastPathComponent() + ", a file the reversal writes"));
        return;
    }
    auto asset = media::Asset::make(working_);
    bool hasSound = !asset->tracks(media::MediaType::Audio).empty();
    // Without a picture the run must fail anyway: do so before the whole
    // soundtrack is exported and reversed for nothing.
    if (hasSound && asset->tracks(media::MediaType::Video).empty())
        fail(
            failureWithLine(ReversalFailure::FrameReversal, "could not retrieve the video track."));
    else if (!hasSound)
        reversePictureOnly();
    else
        reverseSoundAndPicture();
}

void ReversalEngine::reversePictureOnly() {
    auto self = shared_from_this();
    reversePicture([self](foundation::Result<void> reversed) {
        if (!reversed)
            self->fail(reversed.error());
        else
            self->succeed(reversedPictureUrl());
    });
}

// The soundtrack's two steps take a fraction of the picture's time and run
// beside it; the recombination waits for both.
void ReversalEngine::reverseSoundAndPicture() {
    auto self = shared_from_this();
    reversePicture([self](foundation::Result<void> reversed) {
        self->reversedPicture_ = std::move(reversed);
        self->partDone();
    });
    auto session = exportSoundtrack(
        working_,
        [self](std::shared_ptr<media::ExportSession> done) {
            self->soundtrackExported(*done);
            self->partDone();
        },
        true);
    if (!session) {
        reversedSound_ = failureWithLine(ReversalFailure::SoundtrackExport,
                                         "The soundtrack export could not be started");
        partDone();
    }
}

void ReversalEngine::soundtrackExported(const media::ExportSession& session) {
    auto soundtrack = CompositionExport::outcome(session);
    if (!soundtrack) {
        reversedSound_ = failureWithLine(ReversalFailure::SoundtrackExport,
                                         "The soundtrack could not be extracted: " +
                                             soundtrack.error().description());
        return;
    }
    // The sample reversal has logged its own line; the run reports it too.
    if (auto reversed = reverseAudioFile(soundtrack.value(), pictureSeconds()))
        reversedSound_ = reversed.value();
    else
        reversedSound_ =
            failure(ReversalFailure::SampleReversal,
                    "The soundtrack could not be reversed: " + reversed.error().description());
}

// Reports as the steps would one after another: a failed soundtrack before
// a failed picture.
void ReversalEngine::partDone() {
    {
        std::lock_guard lock(partsMutex_);
        if (--partsLeft_ > 0)
            return;
    }
    if (!reversedSound_)
        fail(reversedSound_.error());
    else if (!reversedPicture_)
        fail(reversedPicture_.error());
    else
        recombine(reversedSound_.value());
}

std::optional<double> ReversalEngine::pictureSeconds() const {
    auto pictures = media::Asset::make(working_)->tracks(media::MediaType::Video);
    if (pictures.empty() || !pictures.back()->timeRange().end().isNumeric())
        return std::nullopt;
    return pictures.back()->timeRange().end().seconds();
}

void ReversalEngine::reversePicture(std::function<void(foundation::Result<void>)> done) {
    // Off the caller's queue: a long video would otherwise freeze the
    // window, progress indicator included, for as long as its frames take.
    auto self = shared_from_this();
    foundation::DispatchQueue::global(foundation::Qos::UserInitiated).async([self, done] {
        // Exactly one report, also when the work throws after reporting.
        auto reported = std::make_shared<std::atomic<bool>>(false);
        auto once = [reported, done](foundation::Result<void> reversed) {
            if (!reported->exchange(true))
                done(std::move(reversed));
        };
        guarded(
            ReversalFailure::FrameReversal,
            [self, once] {
                foundation::Url target = reversedPictureTarget(self->working_);
                auto report = [target, once](AVUtilities::Outcome reversed) {
                    if (!reversed)
                        once(failure(ReversalFailure::FrameReversal,
                                     "The picture could not be reversed: " +
                                         reversed.error().description()));
                    else
                        once(settledPicture(target));
                };
                AVUtilities::reverseFrames(media::Asset::make(self->working_), target, report);
            },
            [once](const foundation::Error& thrown) { once(thrown); });
    });
}

foundation::Result<void> ReversalEngine::settledPicture(const foundation::Url& written) {
    if (auto settled = settleReversedPicture(written); !settled)
        return failureWithLine(ReversalFailure::PictureReplacement, settled.error().description());
    return {};
}

void ReversalEngine::recombine(const foundation::Url& reversedSound) {
    auto self = shared_from_this();
    mergeVideoAndAudio(reversedPictureUrl(), reversedSound, false,
                       [self](foundation::Result<foundation::Url> merged) {
                           if (merged)
                               self->succeed(merged.value());
                           else
                               self->fail(failureWithLine(
                                   ReversalFailure::Recombination,
                                   "The reversed picture and soundtrack could not be merged: " +
                                       merged.error().description()));
                       });
}

void ReversalEngine::succeed(const foundation::Url& result) {
    report(result);
}

void ReversalEngine::fail(const foundation::Error& failure) {
    report(failure);
}

// The working files stay this run's until its completion has returned, so
// a caller can take the result away before the next run replaces it.
void ReversalEngine::report(foundation::Result<foundation::Url> result) {
    if (reported_.exchange(true))
        return;
    std::shared_ptr<WorkingFiles> workingFiles = std::move(workingFiles_);
    foundation::DispatchQueue::main().async(
        [completion = completion_, result = std::move(result), workingFiles]() mutable {
            completion(std::move(result));
            if (workingFiles)
                workingFiles->release();
        });
}

foundation::Error ReversalEngine::failure(ReversalFailure step, const std::string& message) {
    return foundation::Error{errorDomain, int(step), message};
}

foundation::Error ReversalEngine::failureWithLine(ReversalFailure step, const std::string& line) {
    foundation::log(line);
    return failure(step, line);
}

} // namespace lumora
