#include "AVUtilities/AVUtilities.h"

#include "AVUtilities/FrameSpill.h"
#include "foundation/Log.h"
#include "foundation/SystemErrorText.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetWriter.h"
#include "media/AssetWriterInputPixelBufferAdaptor.h"
#include "media/PixelBufferPool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace lumora {

namespace {

using media::Time;

constexpr const char* NoFramesLine = "could not read any frame of the video track.";

foundation::Error failureOf(const std::string& line,
                            const std::optional<foundation::Error>& reason) {
    std::string message = line;
    if (reason && reason->description() != line)
        message += " " + reason->description();
    return foundation::Error{"AVUtilities", reason ? reason->code : 0, message};
}

// The track's presentation times in order, and where its key frames sit
// among them.
struct TrackIndex {
    std::vector<Time> times;
    std::vector<size_t> keyPositions;
};

// Pictures stamped far away from the rest of the track (a damaged or forged
// time stamp) would stretch the movie to that time, a 45-minute movie from a
// second of video. The track's run of pictures is its largest group with no
// gap of over a minute between neighbours; a time more than a minute and
// more than ten times that run's span away from it is dropped.
size_t dropStrayTimes(std::vector<Time>& times) {
    if (times.size() < 2)
        return 0;
    constexpr double longestGap = 60.0;
    size_t best = 0, bestEnd = 0;
    for (size_t start = 0, end = 1; start < times.size(); start = end++) {
        while (end < times.size() && (times[end] - times[end - 1]).seconds() <= longestGap)
            ++end;
        if (end - start > bestEnd - best) {
            best = start;
            bestEnd = end;
        }
    }
    const double span = (times[bestEnd - 1] - times[best]).seconds();
    const double reach = std::max(longestGap, 10.0 * span);
    const Time first = times[best], last = times[bestEnd - 1];
    size_t before = times.size();
    std::erase_if(times, [&](const Time& t) {
        return (first - t).seconds() > reach || (t - last).seconds() > reach;
    });
    return before - times.size();
}

TrackIndex indexTrack(const std::shared_ptr<media::Asset>& asset,
                      const std::shared_ptr<media::AssetTrack>& track) {
    TrackIndex index;
    auto reader = media::AssetReader::make(asset);
    if (!reader)
        return index;
    auto output = media::AssetReaderTrackOutput::make(track, std::nullopt);
    reader.value()->addOutput(output);
    if (!reader.value()->startReading())
        return index;
    std::vector<Time> keys;
    while (auto sample = output->copyNextSampleBuffer()) {
        Time t = sample->presentationTimeStamp();
        if (!t.isNumeric())
            continue;
        index.times.push_back(t);
        if (sample->isSyncSample())
            keys.push_back(t);
    }
    std::sort(index.times.begin(), index.times.end());
    index.times.erase(std::unique(index.times.begin(), index.times.end()), index.times.end());
    if (size_t dropped = dropStrayTimes(index.times))
        foundation::log("Left out " + std::to_string(dropped) +
                        " frame(s) stamped far outside the video track's run of pictures.");
    for (const Time& key : keys) {
        auto at = std::lower_bound(index.times.begin(), index.times.end(), key);
        if (at != index.times.end())
            index.keyPositions.push_back(size_t(at - index.times.begin()));
    }
    std::sort(index.keyPositions.begin(), index.keyPositions.end());
    index.keyPositions.erase(std::unique(index.keyPositions.begin(), index.keyPositions.end()),
                             index.keyPositions.end());
    return index;
}

// The odd undecodable frame keeps its time empty. Losing more than one is a
// damaged file, not a reversal, once it is over five frames or over a tenth
// of the track.
bool tooManyLost(size_t indexed, size_t written) {
    size_t lost = indexed > written ? indexed - written : 0;
    return lost > 1 && (lost > 5 || lost * 10 > indexed);
}

// Presentation positions [lo, hi) decoded in one pass.
struct Segment {
    size_t lo = 0;
    size_t hi = 0;
};

// Segments from the end of the track to its start: one per group of
// pictures, a long group split into pieces of at most `capacity` frames.
std::vector<Segment> planSegments(const TrackIndex& index, size_t capacity) {
    std::vector<size_t> starts = index.keyPositions;
    if (starts.empty() || starts.front() != 0)
        starts.insert(starts.begin(), 0);
    std::vector<Segment> segments;
    size_t end = index.times.size();
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        if (*start >= end)
            continue;
        for (size_t hi = end; hi > *start;) {
            size_t lo = hi - std::min(capacity, hi - *start);
            segments.push_back({lo, hi});
            hi = lo;
        }
        end = *start;
    }
    return segments;
}

// Decodes segments into two scratch files on its own thread, one segment
// ahead of the caller that turns them around.
class SegmentDecoder {
public:
    struct Filled {
        size_t segment = 0;
        int spill = 0;
        std::vector<char> present;
    };

    SegmentDecoder(std::shared_ptr<media::Asset> asset, std::shared_ptr<media::AssetTrack> track,
                   media::PixelFormat format, const TrackIndex& index,
                   std::vector<Segment> segments, std::unique_ptr<FrameSpill> first,
                   std::unique_ptr<FrameSpill> second)
        : asset_(std::move(asset)), track_(std::move(track)), format_(format), index_(index),
          segments_(std::move(segments)) {
        spills_[0] = std::move(first);
        spills_[1] = std::move(second);
        thread_ = std::thread([this] { run(); });
    }

    ~SegmentDecoder() {
        cancel();
        thread_.join();
    }

    const std::vector<Segment>& segments() const { return segments_; }
    FrameSpill& spill(int which) { return *spills_[which]; }

    // The next decoded segment, or nothing when all are done.
    std::optional<Filled> next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !filled_.empty() || done_; });
        if (filled_.empty())
            return std::nullopt;
        Filled f = std::move(filled_.front());
        filled_.pop_front();
        return f;
    }

    void release(int spill) {
        std::lock_guard lock(mutex_);
        free_[spill] = true;
        changed_.notify_all();
    }

    // Whether a decoded picture could not be kept in the scratch file.
    bool spillFailed() {
        std::lock_guard lock(mutex_);
        return spillFailed_;
    }
    // Why (an errno value).
    int spillError() {
        std::lock_guard lock(mutex_);
        return spillError_;
    }

    // Why the track could not be read, when the reader said.
    std::optional<std::string> readFailure() {
        std::lock_guard lock(mutex_);
        return readFailure_;
    }

    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }

private:
    void run() {
        auto finish = [&] {
            std::lock_guard lock(mutex_);
            done_ = true;
            changed_.notify_all();
        };
        auto reader = media::AssetReader::make(asset_);
        if (!reader || segments_.empty())
            return finish();
        auto noteFailure = [&] {
            std::lock_guard lock(mutex_);
            if (auto error = reader.value()->error())
                readFailure_ = error->description();
        };
        media::ReaderOutputSettings settings;
        settings.pixelFormat = format_;
        auto output = media::AssetReaderTrackOutput::make(track_, settings);
        output->setSupportsRandomAccess(true);
        reader.value()->addOutput(output);
        reader.value()->setTimeRange(rangeOf(segments_[0]));
        if (!reader.value()->startReading()) {
            noteFailure();
            return finish();
        }
        for (size_t s = 0; s < segments_.size(); ++s) {
            int spill = -1;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return cancelled_ || free_[0] || free_[1]; });
                if (cancelled_)
                    break;
                spill = free_[0] ? 0 : 1;
                free_[spill] = false;
            }
            const Segment& segment = segments_[s];
            if (s > 0 && !output->resetForReadingTimeRange(rangeOf(segment)))
                break;
            Filled filled{s, spill, std::vector<char>(segment.hi - segment.lo, 0)};
            while (auto sample = output->copyNextSampleBuffer()) {
                if (cancelledNow())
                    break;
                const auto& picture = sample->imageBuffer();
                auto at = std::lower_bound(index_.times.begin(), index_.times.end(),
                                           sample->presentationTimeStamp());
                if (!picture || at == index_.times.end() || *at != sample->presentationTimeStamp())
                    continue;
                size_t position = size_t(at - index_.times.begin());
                if (position < segment.lo || position >= segment.hi ||
                    picture->byteSize() != spills_[spill]->slotBytes())
                    continue;
                if (!spills_[spill]->write(position - segment.lo, picture->planeData(0))) {
                    // A full disk must not turn into a shorter movie.
                    std::lock_guard lock(mutex_);
                    spillFailed_ = true;
                    spillError_ = spills_[spill]->lastError();
                    cancelled_ = true;
                    break;
                }
                filled.present[position - segment.lo] = 1;
            }
            std::lock_guard lock(mutex_);
            filled_.push_back(std::move(filled));
            changed_.notify_all();
        }
        noteFailure();
        finish();
    }

    bool cancelledNow() {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

    media::TimeRange rangeOf(const Segment& segment) const {
        Time end =
            segment.hi < index_.times.size() ? index_.times[segment.hi] : Time::positiveInfinity();
        return media::TimeRange::fromTimeToTime(index_.times[segment.lo], end);
    }

    std::shared_ptr<media::Asset> asset_;
    std::shared_ptr<media::AssetTrack> track_;
    media::PixelFormat format_;
    const TrackIndex& index_;
    std::vector<Segment> segments_;
    std::unique_ptr<FrameSpill> spills_[2];
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Filled> filled_;
    bool free_[2] = {true, true};
    bool cancelled_ = false;
    bool spillFailed_ = false;
    int spillError_ = 0;
    std::optional<std::string> readFailure_;
    bool done_ = false;
};

// The movie's side: opened on the first picture, so a track with nothing
// readable leaves no file behind.
class ReversedMovieWriter {
public:
    ReversedMovieWriter(const foundation::Url& url, std::shared_ptr<media::AssetTrack> track,
                        media::PixelFormat format, Time start)
        : url_(url), track_(std::move(track)), format_(format), start_(start) {}

    foundation::Result<void> openIfNeeded() {
        if (writer_)
            return {};
        auto made = media::AssetWriter::make(url_, media::FileType::QuickTimeMovie);
        if (!made)
            return made.error();
        writer_ = made.value();
        media::VideoOutputSettings settings;
        settings.width = track_->naturalSize().width;
        settings.height = track_->naturalSize().height;
        if (track_->estimatedDataRate() > 0)
            settings.averageBitRate = track_->estimatedDataRate();
        settings.pixelFormat = format_;
        input_ = media::AssetWriterInput::makeVideo(settings);
        input_->setExpectsMediaDataInRealTime(false);
        input_->setTransform(track_->preferredTransform());
        adaptor_ = media::AssetWriterInputPixelBufferAdaptor::make(input_);
        writer_->addInput(input_);
        writer_->startWriting();
        writer_->startSession(start_);
        return {};
    }

    std::shared_ptr<media::PixelBuffer> freshPicture() {
        return pictures_.take(int(track_->naturalSize().width), int(track_->naturalSize().height),
                              format_);
    }

    // False once the writer takes no more.
    bool append(std::shared_ptr<media::PixelBuffer> picture, Time at) {
        return input_->waitUntilReadyForMoreMediaData() &&
               adaptor_->appendPixelBuffer(std::move(picture), at);
    }

    const std::shared_ptr<media::AssetWriter>& writer() const { return writer_; }

private:
    foundation::Url url_;
    std::shared_ptr<media::AssetTrack> track_;
    media::PixelFormat format_;
    Time start_;
    // Pictures for the writer, reused once it has let go of them: fresh
    // memory for every picture costs more than reading it back from the
    // scratch file. The writer's queue bounds how many are out at once.
    media::PixelBufferPool pictures_{12};
    std::shared_ptr<media::AssetWriter> writer_;
    std::shared_ptr<media::AssetWriterInput> input_;
    std::shared_ptr<media::AssetWriterInputPixelBufferAdaptor> adaptor_;
};

struct WriteProgress {
    bool writing = true;
    bool spillFailed = false;
    int spillError = 0;
    std::optional<foundation::Error> openFailure;
    size_t written = 0;
};

// One decoded group of pictures, last picture first.
void writeGroupInReverse(SegmentDecoder& decoder, const SegmentDecoder::Filled& filled,
                         const TrackIndex& index, ReversedMovieWriter& movie,
                         WriteProgress& progress) {
    const Segment& segment = decoder.segments()[filled.segment];
    FrameSpill& spill = decoder.spill(filled.spill);
    const size_t n = index.times.size();
    for (size_t position = segment.hi; progress.writing && position-- > segment.lo;) {
        if (!filled.present[position - segment.lo])
            continue;
        if (auto opened = movie.openIfNeeded(); !opened) {
            progress.openFailure = opened.error();
            progress.writing = false;
            return;
        }
        auto picture = movie.freshPicture();
        if (!picture || !spill.read(position - segment.lo, picture->planeData(0))) {
            progress.spillFailed = true;
            progress.spillError = picture ? spill.lastError() : ENOMEM;
            progress.writing = false;
            return;
        }
        // Picture of source frame k goes out at source frame n-1-k's time.
        progress.writing = movie.append(std::move(picture), index.times[n - 1 - position]);
        progress.written += progress.writing ? 1 : 0;
    }
}

WriteProgress writeInReverse(SegmentDecoder& decoder, const TrackIndex& index,
                             ReversedMovieWriter& movie) {
    WriteProgress progress;
    while (progress.writing) {
        auto filled = decoder.next();
        if (!filled || decoder.spillFailed())
            break;
        writeGroupInReverse(decoder, *filled, index, movie, progress);
        decoder.release(filled->spill);
    }
    return progress;
}

} // namespace

void AVUtilities::reverseFrames(std::shared_ptr<media::Asset> of, const foundation::Url& outputURL,
                                Completion completion) {
    reverseFrames(std::move(of), outputURL, std::move(completion), ReversalLimits{});
}

void AVUtilities::reverseFrames(std::shared_ptr<media::Asset> of, const foundation::Url& outputURL,
                                Completion completion, const ReversalLimits& limits) {
    // The line named for a failure goes to the debug log as it stands; the
    // caller also gets the reason behind it, when there is one.
    auto fail = [&](const std::string& line, const std::optional<foundation::Error>& reason = {}) {
        foundation::log(line);
        if (completion)
            completion(failureOf(line, reason));
    };

    if (auto reader = media::AssetReader::make(of); !reader) {
        fail("could not initialize reader.", reader.error());
        return;
    }
    auto videoTracks = of->tracks(media::MediaType::Video);
    if (videoTracks.empty()) {
        fail("could not retrieve the video track.", of->error());
        return;
    }
    auto track = videoTracks.back();

    TrackIndex index = indexTrack(of, track);
    // Pictures pass through in the range the track is coded in: a conversion
    // costs more than the rest of a picture's way to the scratch file.
    const media::PixelFormat format = media::nv12Format(track->hasFullRangePictures());
    const int width = int(track->naturalSize().width), height = int(track->naturalSize().height);
    auto probe = media::PixelBuffer::make(width, height, format);
    if (index.times.empty() || !probe) {
        fail(NoFramesLine);
        return;
    }
    size_t slotBytes = probe->byteSize();
    probe.reset();
    size_t capacity = std::max<size_t>(1, limits.spillBytes / slotBytes);
    std::string folder = outputURL.deletingLastPathComponent().path();
    auto first = FrameSpill::open(folder, slotBytes);
    auto second = first ? FrameSpill::open(folder, slotBytes) : first.error();
    if (!second) {
        fail("could not make a scratch file for the frames.", second.error());
        return;
    }

    const size_t n = index.times.size();
    std::unique_ptr<SegmentDecoder> decoder;
    try {
        decoder = std::make_unique<SegmentDecoder>(
            of, track, format, index, planSegments(index, capacity), std::move(first.value()),
            std::move(second.value()));
    } catch (const std::system_error& error) {
        fail("could not start decoding the frames.",
             foundation::Error{"AVUtilities", error.code().value(), error.what()});
        return;
    }

    ReversedMovieWriter movie(outputURL, track, format, index.times.front());
    WriteProgress progress = writeInReverse(*decoder, index, movie);
    // Nothing is reported while the decoder's thread runs or its scratch
    // files are there.
    bool spillFailed = progress.spillFailed || decoder->spillFailed();
    int spillError = progress.spillFailed ? progress.spillError : decoder->spillError();
    std::optional<std::string> readFailure = decoder->readFailure();
    decoder.reset();

    auto writer = movie.writer();
    if (progress.openFailure) {
        fail(progress.openFailure->description());
        return;
    }
    // A writer that is given up on has stopped, and removed its unfinished
    // file, by the time cancelWriting() returns.
    if (spillFailed) {
        // Nothing half-written is left to be taken for a result.
        if (writer)
            writer->cancelWriting();
        fail("could not keep the decoded frames in a scratch file.",
             foundation::Error{"AVUtilities", spillError,
                               "Writing it in " + folder + " failed: " +
                                   foundation::systemErrorText(spillError ? spillError : EIO) +
                                   "."});
        return;
    }
    if (!writer) {
        fail(readFailure.value_or(NoFramesLine));
        return;
    }
    if (progress.writing && tooManyLost(n, progress.written)) {
        writer->cancelWriting();
        fail("could only read " + std::to_string(progress.written) + " of the " +
             std::to_string(n) + " frames of the video track.");
        return;
    }
    writer->finishWriting([writer, outputURL, completion] {
        if (writer->status() == media::AssetWriter::Status::Completed) {
            if (completion)
                completion(media::Asset::make(outputURL));
            return;
        }
        std::string line =
            writer->error() ? writer->error()->description() : "The movie could not be written.";
        foundation::log(line);
        if (completion)
            completion(failureOf(line, std::nullopt));
    });
}

} // namespace lumora
