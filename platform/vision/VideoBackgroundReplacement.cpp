/*
 * Replaces the background of a video in two exports run off the caller's thread. start hands run
 * to a global queue. renderPictures exports the first video track through a per-frame handler,
 * replaceFrame, which segments the frame with the shared network, steadies the mask in the
 * smoother, notes whether a person shows and composes the frame over the background. The export's
 * callback then fails, finishes with no person, or calls joinSound, which adds the source's sound
 * and tries a passthrough copy before re-encoding. Frame handlers may run at once, so they share
 * atomics and timingsMutex_, which also guards frameError_.
 */
#include "vision/VideoBackgroundReplacement.h"

#include "foundation/DispatchQueue.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Uuid.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/CompositionTrack.h"
#include "media/ExportSession.h"
#include "media/VideoComposition.h"
#include "vision/BackdropCompositor.h"
#include "vision/PersonMaskSmoother.h"
#include "vision/PersonSegmentation.h"
#include "vision/SegmentationNetwork.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>

namespace lumora::vision {

namespace {

using Preset = media::ExportSession::Preset;
using Stopwatch = std::chrono::steady_clock;

// Every error from this file has the domain "PersonSegmentation", with codes 10 to 15 telling
// which step failed.
foundation::Error replacementError(int code, const std::string& message) {
    return {"PersonSegmentation", code, message};
}

// Converts a steady-clock span to fractional seconds, for example 1500 ms to 1.5.
double secondsBetween(Stopwatch::time_point from, Stopwatch::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Each call gives a new UUID-named file in the temporary folder, so two replacements never write
// the same path. A failure to create the folder is ignored here.
foundation::Url newMovieUrl(const std::string& suffix) {
    auto& files = foundation::FileManager::defaultManager();
    foundation::Url folder = files.temporaryDirectory();
    if (!files.fileExists(folder))
        (void)files.createDirectory(folder);
    return folder.appendingPathComponent(foundation::Uuid::make().string() + suffix);
}

// Used only on paths that already report their own outcome, so a failed removal is discarded.
void removeQuietly(const foundation::Url& url) {
    auto& files = foundation::FileManager::defaultManager();
    if (files.fileExists(url))
        (void)files.removeItem(url);
}

// A track of the composition holding the whole of `source` as its clip
// plays, from the clip's first picture.
[[nodiscard]] foundation::Result<void> addWhole(media::Composition& composition,
                                                const std::shared_ptr<media::AssetTrack>& source) {
    // Returns error 12 when the composition refuses a track of this media type. The source's
    // display transform is copied before the source is inserted as it plays.
    auto track = composition.addMutableTrack(source->mediaType());
    if (!track)
        return replacementError(12, "The video's tracks could not be arranged");
    track->setPreferredTransform(source->preferredTransform());
    return track->insertAsPlayed(source);
}

// The session's own error is preferred. Without a session or an error, this falls back to the
// generic code 13; joinSound passes null to get exactly that.
foundation::Error exportFailure(const std::shared_ptr<media::ExportSession>& session) {
    if (session && session->error())
        return *session->error();
    return replacementError(13, "The new movie could not be written");
}

// A session that has already been released counts as not completed.
bool completed(const std::shared_ptr<media::ExportSession>& session) {
    return session && session->status() == media::ExportSession::Status::Completed;
}

} // namespace

// Shared ownership is required because start and the export callbacks call shared_from_this.
std::shared_ptr<VideoBackgroundReplacement>
VideoBackgroundReplacement::make(foundation::Url video, gfx::Image background) {
    return std::make_shared<VideoBackgroundReplacement>(std::move(video), std::move(background));
}

// compositor_ may read background_ here because background_ is declared, and so initialized,
// before it.
VideoBackgroundReplacement::VideoBackgroundReplacement(foundation::Url video, gfx::Image background)
    : video_(std::move(video)), background_(std::move(background)),
      compositor_(std::make_unique<BackdropCompositor>(background_)),
      smoother_(std::make_unique<PersonMaskSmoother>()) {}

VideoBackgroundReplacement::~VideoBackgroundReplacement() = default;

// exchange lets only the first call through, even from several threads at once. The completion is
// stored before the work is queued, and the captured shared pointer keeps the replacement alive.
void VideoBackgroundReplacement::start(Completion completion) {
    if (started_.exchange(true))
        return;
    completion_ = std::move(completion);
    // Even opening the file waits on the disk: none of it on the caller.
    foundation::DispatchQueue::global(foundation::Qos::UserInitiated)
        .async([self = shared_from_this()] { self->run(); });
}

VideoBackgroundReplacement::Timings VideoBackgroundReplacement::timings() const {
    std::lock_guard lock(timingsMutex_);
    return timings_;
}

// When renderPictures succeeds the export is only under way; the completion then comes from its
// callback.
void VideoBackgroundReplacement::run() {
    // Whatever the start throws ends the replacement with a reason: the
    // caller still hears of it, and the process goes on.
    try {
        if (auto rendering = renderPictures(); !rendering)
            fail(rendering.error());
    } catch (const std::bad_alloc&) {
        fail(replacementError(14, "Out of memory while replacing the background"));
    } catch (const std::exception& error) {
        fail(replacementError(15, std::string("The background could not be replaced: ") +
                                      error.what()));
    }
}

// The first pass draws the new pictures alone: the frames of the video
// track, each through the network and over the background.
foundation::Result<void> VideoBackgroundReplacement::renderPictures() {
    // Both checks come before anything is opened. A network that cannot load ends the replacement
    // here, instead of failing every frame.
    if (background_.isEmpty())
        return replacementError(10, "No background picture");
    if (auto network = SegmentationNetwork::shared(); !network)
        return network.error();
    // asset_ is kept because joinSound later reads its audio tracks. With no video track, the
    // asset's own error wins over error 11.
    asset_ = media::Asset::make(video_);
    auto tracks = asset_->tracks(media::MediaType::Video);
    if (tracks.empty())
        return asset_->error().value_or(
            replacementError(11, "No pictures in " + video_.lastPathComponent()));
    auto composition = media::Composition::make();
    // Only the first video track is drawn.
    if (auto added = addWhole(*composition, tracks.front()); !added)
        return added.error();
    auto drawing = media::VideoComposition::fromPropertiesOfComposition(*composition);
    // The handler holds a strong reference, so the replacement outlives every frame request.
    drawing->setHandler([self = shared_from_this()](media::VideoCompositionRequest& request) {
        self->replaceFrame(request);
    });
    // Frames run side by side; the smoother puts their masks back in order.
    drawing->setHandlesFramesIndependently(true);
    auto session = media::ExportSession::make(composition, Preset::HighestQuality);
    // Error 13 is returned when no session can be made.
    if (!session)
        return replacementError(13, "The new movie could not be written");
    foundation::Url pictures = newMovieUrl("-pictures.mov");
    session->setOutputFileType(media::FileType::QuickTimeMovie);
    session->setOutputUrl(pictures);
    session->setVideoComposition(drawing);
    // The callback captures only a weak pointer to the session. A strong one stored inside the
    // session would keep the session alive by itself. If the session is gone by the callback,
    // completed is false and the generic error 13 follows.
    std::weak_ptr<media::ExportSession> ending = session;
    session->exportAsynchronously([self = shared_from_this(), ending, pictures] {
        auto ended = ending.lock();
        std::optional<foundation::Error> failure;
        // The checks run in this order: a failed export, then an error from any frame, read under
        // the mutex it was written under, and only then the case where no person was found. The
        // intermediate pictures file is removed on each of these ends.
        if (!completed(ended))
            failure = exportFailure(ended);
        else if (self->frameFailed_) {
            std::lock_guard lock(self->timingsMutex_);
            failure = self->frameError_;
        }
        if (failure) {
            removeQuietly(pictures);
            self->fail(*failure);
            return;
        }
        if (!self->personFound_) {
            removeQuietly(pictures);
            foundation::log("No person was found in " + self->video_.lastPathComponent());
            self->finish({std::nullopt, true});
            return;
        }
        self->joinSound(pictures, Preset::Passthrough);
    });
    return {};
}

// The second pass lays the source's own sound beside the new pictures. It
// is copied as it is where the movie can hold it, re-encoded otherwise.
void VideoBackgroundReplacement::joinSound(const foundation::Url& pictures, Preset preset) {
    // If the drawn file has no video track, the generic error stands. Each audio track is added
    // only while every earlier addition succeeded, so the first failure is the one reported. A
    // session is made only when everything was arranged.
    auto drawn = media::Asset::make(pictures)->tracks(media::MediaType::Video);
    auto composition = media::Composition::make();
    foundation::Result<void> arranged = drawn.empty()
                                            ? foundation::Result<void>(exportFailure(nullptr))
                                            : addWhole(*composition, drawn.front());
    for (const auto& sound : asset_->tracks(media::MediaType::Audio)) {
        if (arranged)
            arranged = addWhole(*composition, sound);
    }
    auto session = arranged ? media::ExportSession::make(composition, preset) : nullptr;
    if (!session) {
        removeQuietly(pictures);
        fail(arranged ? exportFailure(nullptr) : arranged.error());
        return;
    }
    foundation::Url movie = newMovieUrl(".mov");
    session->setOutputFileType(media::FileType::QuickTimeMovie);
    session->setOutputUrl(movie);
    std::weak_ptr<media::ExportSession> ending = session;
    // On success the intermediate file is removed and the new movie reported. A failed passthrough
    // runs this whole method again with HighestQuality, keeping the pictures file and writing to a
    // new movie path. Any other failure removes the pictures file and reports the session's error.
    session->exportAsynchronously([self = shared_from_this(), ending, pictures, movie, preset] {
        auto ended = ending.lock();
        if (completed(ended)) {
            removeQuietly(pictures);
            self->finish({movie, false});
        } else if (preset == Preset::Passthrough) {
            self->joinSound(pictures, Preset::HighestQuality);
        } else {
            removeQuietly(pictures);
            self->fail(exportFailure(ended));
        }
    });
}

// This may run on several frames at once. A failure from the network is passed on as a Result
// through steadied, so the smoother still gets this frame's turn. networkSeconds covers only
// segmentation, while frameStepSeconds covers the whole step; for example, marks at 0, 0.040 and
// 0.055 s add 0.040 and 0.055.
void VideoBackgroundReplacement::replaceFrame(media::VideoCompositionRequest& request) {
    const auto began = Stopwatch::now();
    auto network = SegmentationNetwork::shared();
    auto probabilities = network ? network.value()->personProbabilities(request.sourceImage())
                                 : foundation::Result<std::vector<float>>(network.error());
    const auto segmented = Stopwatch::now();
    auto steady = steadied(std::move(probabilities), request);
    if (steady)
        noteWhetherPersonShows(steady.value());
    auto composed = steady ? compositor_->compose(request.sourceImage(), steady.value(),
                                                  SegmentationNetwork::inputSide)
                           : foundation::Result<gfx::Image>(steady.error());
    std::lock_guard lock(timingsMutex_);
    timings_.frames += 1;
    timings_.networkSeconds += secondsBetween(began, segmented);
    timings_.frameStepSeconds += secondsBetween(began, Stopwatch::now());
    if (!composed) {
        // A frame left as it was would leak the old background into the
        // movie: the whole replacement fails instead.
        frameError_ = composed.error();
        frameFailed_ = true;
        request.finishWithError(composed.error());
        return;
    }
    request.finish(std::move(composed.value()));
}

// Every frame takes its turn in the smoother, also one without a mask, so
// the frames after it need not wait for it.
foundation::Result<std::vector<float>>
VideoBackgroundReplacement::steadied(foundation::Result<std::vector<float>> probabilities,
                                     const media::VideoCompositionRequest& request) {
    // frameIndex may be empty. A failed frame with an index is skipped in the smoother, so later
    // frames do not wait for it; a failed frame without an index has nothing to skip.
    const auto index = request.frameIndex();
    if (!probabilities) {
        if (index)
            smoother_->skip(*index);
        return probabilities.error();
    }
    return smoother_->smooth(std::move(probabilities.value()), request.compositionTime().seconds(),
                             index);
}

// Once a person is found, later frames skip the count. Cells of 0.5 or more are counted against
// smallestPersonShare of all cells; for a 256 by 256 mask, at least smallestPersonShare × 65536
// cells must reach 0.5.
void VideoBackgroundReplacement::noteWhetherPersonShows(const std::vector<float>& probabilities) {
    if (personFound_ || probabilities.empty())
        return;
    auto likely = std::count_if(probabilities.begin(), probabilities.end(),
                                [](float probability) { return probability >= 0.5f; });
    // A frame shows a person when enough of it is more likely person than not.
    if (double(likely) >= PersonSegmentation::smallestPersonShare * double(probabilities.size()))
        personFound_ = true;
}

// The empty Outcome means no movie, with noPersonFound false.
void VideoBackgroundReplacement::fail(const foundation::Error& error) {
    foundation::log("Could not replace the video's background: " + error.description());
    finish({});
}

// The completion is swapped out for null, so only the first finish calls it and any later one
// finds nothing.
void VideoBackgroundReplacement::finish(Outcome outcome) {
    Completion completion = std::exchange(completion_, nullptr);
    if (completion)
        completion(std::move(outcome));
}

} // namespace lumora::vision
