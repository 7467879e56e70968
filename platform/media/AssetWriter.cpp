#include "media/AssetWriter.h"

#include "media/AssetWriterTrack.h"
#include "media/AudioTrackWriter.h"
#include "media/ContainerFile.h"
#include "media/FfmpegHandles.h"
#include "media/MediaInput.h"
#include "media/VideoTrackWriter.h"

#include <algorithm>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace lumora::media {

namespace {

constexpr size_t VideoQueueBound = 6;
constexpr size_t AudioQueueBound = 32;

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::unique_ptr<AssetWriterTrack> makeTrack(const AssetWriterInput& input) {
    if (input.mediaType() == MediaType::Video)
        return std::make_unique<VideoTrackWriter>(input);
    return std::make_unique<AudioTrackWriter>(input);
}

} // namespace

// The output file and one writing track per input; touched by the writer's
// thread only once writing has started.
struct AssetWriter::Muxer {
    ContainerFile output;
    std::vector<std::unique_ptr<AssetWriterTrack>> tracks;
    bool headerWritten = false;
};

AssetWriter::AssetWriter(const foundation::Url& url, FileType fileType, std::nullptr_t)
    : url_(url), fileType_(fileType) {}

AssetWriter::~AssetWriter() {
    if (!thread_.joinable())
        return;
    // The thread holds the writer until its very end: either this is that
    // thread letting go, or it has let go and is about to end.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

foundation::Result<std::shared_ptr<AssetWriter>> AssetWriter::make(const foundation::Url& outputUrl,
                                                                   FileType fileType) {
    if (!outputUrl.isFileUrl() || outputUrl.path().empty())
        return writerError(WriterError::NotFileUrl,
                           "\"" + outputUrl.absoluteString() + "\" is not a file URL.");
    const std::string& path = outputUrl.path();
    if (exists(path))
        return writerError(WriterError::FileExists,
                           "The file \"" + outputUrl.lastPathComponent() + "\" already exists.");
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    if (!folder.empty() && !isDirectory(folder))
        return writerError(WriterError::NoFolder, "The folder of \"" +
                                                      outputUrl.lastPathComponent() +
                                                      "\" does not exist.");
    return std::make_shared<AssetWriter>(outputUrl, fileType, nullptr);
}

bool AssetWriter::canAddInput(const std::shared_ptr<AssetWriterInput>& input) const {
    if (!input || input->writer_ || status() != Status::Unknown)
        return false;
    if (input->mediaType() == MediaType::Video)
        return canHoldVideo(fileType_) && input->videoSettings().width >= 2 &&
               input->videoSettings().height >= 2;
    if (input->mediaType() == MediaType::Audio) {
        bool pcm = input->audioSettings().codec == AudioCodec::LinearPcmBigEndian16;
        return fileType_ == FileType::Aiff ? pcm : !pcm || fileType_ == FileType::QuickTimeMovie;
    }
    return false;
}

void AssetWriter::addInput(std::shared_ptr<AssetWriterInput> input) {
    if (!canAddInput(input))
        return;
    input->writer_ = this;
    input->index_ = int(inputs_.size());
    inputs_.push_back(std::move(input));
}

AssetWriter::Status AssetWriter::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<foundation::Error> AssetWriter::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void AssetWriter::failLocked(foundation::Error error) {
    if (status_ == Status::Writing || status_ == Status::Unknown) {
        status_ = Status::Failed;
        error_ = std::move(error);
    }
    changed_.notify_all();
}

bool AssetWriter::startWriting() {
    std::unique_lock lock(mutex_);
    if (status_ != Status::Unknown)
        return false;
    if (inputs_.empty()) {
        failLocked(writerError(WriterError::NoInputs, "The writer has no inputs."));
        return false;
    }
    MediaInput::quietLibraryLog();
    auto output = ContainerFile::create(url_.path(), muxerName(fileType_), ExistingFile::Refuse);
    if (!output) {
        failLocked(writerError(WriterError::Create, output.error().description()));
        return false;
    }
    muxer_ = std::make_unique<Muxer>();
    muxer_->output = std::move(output.value());
    for (const auto& input : inputs_)
        muxer_->tracks.push_back(makeTrack(*input));
    queues_.resize(inputs_.size());
    status_ = Status::Writing;
    lock.unlock();
    try {
        // The thread keeps the writer alive until it has reported.
        thread_ = std::thread([self = shared_from_this()]() mutable {
            self->run();
            self.reset();
        });
    } catch (const std::system_error& error) {
        lock.lock();
        muxer_.reset(); // removes the file just created
        failLocked(
            writerError(WriterError::ThreadStart,
                        std::string("Could not start the writer's thread: ") + error.what() + "."));
        workerDone_ = true;
        return false;
    }
    return true;
}

void AssetWriter::startSession(Time sourceTime) {
    std::lock_guard lock(mutex_);
    if (!sessionStart_ && sourceTime.isNumeric())
        sessionStart_ = sourceTime;
    changed_.notify_all();
}

bool AssetWriter::inputReady(int index) const {
    std::lock_guard lock(mutex_);
    return inputReadyLocked(index);
}

bool AssetWriter::inputReadyLocked(int index) const {
    if (status_ != Status::Writing || finishing_ || index < 0 || size_t(index) >= queues_.size())
        return false;
    const Queue& queue = queues_[index];
    size_t bound =
        inputs_[index]->mediaType() == MediaType::Video ? VideoQueueBound : AudioQueueBound;
    return !queue.finished && queue.items.size() < bound;
}

bool AssetWriter::waitUntilInputReady(int index) {
    std::unique_lock lock(mutex_);
    // Wakes on every dequeue, failure, cancellation and finish: all notify.
    changed_.wait(lock, [&] {
        bool open = status_ == Status::Writing && !finishing_ && index >= 0 &&
                    size_t(index) < queues_.size() && !queues_[index].finished;
        return !open || inputReadyLocked(index);
    });
    return inputReadyLocked(index);
}

bool AssetWriter::enqueue(int index, Item item) {
    std::lock_guard lock(mutex_);
    if (status_ != Status::Writing || finishing_ || !sessionStart_ || index < 0 ||
        size_t(index) >= queues_.size())
        return false;
    Queue& queue = queues_[index];
    if (queue.finished)
        return false;
    if (item.time < *sessionStart_)
        return true; // before the session: accepted and dropped
    queue.items.push_back(std::move(item));
    changed_.notify_all();
    return true;
}

void AssetWriter::inputFinished(int index) {
    std::lock_guard lock(mutex_);
    if (index >= 0 && size_t(index) < queues_.size())
        queues_[index].finished = true;
    changed_.notify_all();
}

void AssetWriter::finishWriting(std::function<void()> completion) {
    std::unique_lock lock(mutex_);
    completion_ = std::move(completion);
    if (status_ == Status::Unknown)
        failLocked(writerError(WriterError::NeverStarted, "Writing never started."));
    if (status_ == Status::Unknown || workerDone_ || !muxer_) {
        // Nobody is left to report: do it from a thread of the writer's own.
        auto done = std::move(completion_);
        try {
            std::thread([done, self = shared_from_this()] {
                if (done)
                    done();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to report from: the caller hears it at once.
            lock.unlock();
            if (done)
                done();
        }
        return;
    }
    finishing_ = true;
    for (Queue& queue : queues_)
        queue.finished = true;
    changed_.notify_all();
}

void AssetWriter::cancelWriting() {
    std::unique_lock lock(mutex_);
    if (status_ == Status::Writing)
        status_ = Status::Cancelled;
    changed_.notify_all();
    // Returns once the writer's thread has stopped writing and removed the
    // unfinished file, as a caller that goes on to report or exit needs.
    // The thread's own completion sees workerDone_ set and does not wait.
    if (muxer_)
        changed_.wait(lock, [&] { return workerDone_; });
}

void AssetWriter::run() {
    foundation::Result<void> written;
    // Running out of memory fails the writer with that reason, not the process.
    try {
        written = writeQueuedMedia();
        bool cancelled = status() == Status::Cancelled;
        if (written && !cancelled && status() == Status::Writing)
            written = completeFile();
    } catch (const std::bad_alloc&) {
        written = writerError(WriterError::OutOfMemory, "Out of memory while writing the movie.");
    }
    closeFile();
    report(written);
}

// Hands queued items to their tracks, earliest first, until every input is
// finished, the writer is cancelled or a track fails.
foundation::Result<void> AssetWriter::writeQueuedMedia() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock,
                      [&] { return status_ != Status::Writing || finishing_ || !nothingQueued(); });
        if (status_ != Status::Writing)
            return {};
        if (!muxer_->headerWritten) {
            // Each append, finished input and finish notifies.
            changed_.wait(lock, [&] { return status_ != Status::Writing || readyToOpen(); });
            if (status_ != Status::Writing)
                return {};
            if (nothingQueued() && finishing_)
                return writerError(WriterError::NoMedia, "No media data were appended.");
            if (auto opened = openTracks(lock); !opened)
                return opened;
        }
        int next = earliestQueue();
        if (next < 0) {
            if (finishing_)
                return {};
            continue;
        }
        Item item = std::move(queues_[next].items.front());
        queues_[next].items.pop_front();
        changed_.notify_all();
        lock.unlock();
        auto encoded = muxer_->tracks[next]->encode(item);
        item = {};
        lock.lock();
        if (!encoded)
            return encoded;
    }
}

// The tracks open once every input has shown enough to set its encoder up
// (two video times give the frame rate), or a queue is full, or the inputs
// are finishing.
bool AssetWriter::readyToOpen() const {
    bool allKnown = true;
    for (size_t i = 0; i < inputs_.size(); ++i) {
        const Queue& queue = queues_[i];
        bool video = inputs_[i]->mediaType() == MediaType::Video;
        if (queue.items.size() >= (video ? VideoQueueBound : AudioQueueBound))
            return true;
        allKnown = allKnown && (!video || queue.items.size() >= 2 || queue.finished);
    }
    return finishing_ || allKnown;
}

bool AssetWriter::nothingQueued() const {
    return std::all_of(queues_.begin(), queues_.end(),
                       [](const Queue& queue) { return queue.items.empty(); });
}

int AssetWriter::earliestQueue() const {
    int next = -1;
    for (size_t i = 0; i < queues_.size(); ++i) {
        if (queues_[i].items.empty())
            continue;
        if (next < 0 || queues_[i].items.front().time < queues_[next].items.front().time)
            next = int(i);
    }
    return next;
}

foundation::Result<void> AssetWriter::openTracks(std::unique_lock<std::mutex>& lock) {
    std::vector<AssetWriterTrack::Start> starts(inputs_.size());
    for (size_t i = 0; i < inputs_.size(); ++i) {
        const auto& items = queues_[i].items;
        starts[i].session = sessionStart_.value_or(Time::zero());
        if (!items.empty())
            starts[i].first = items[0].time;
        if (items.size() > 1)
            starts[i].second = items[1].time;
    }
    lock.unlock();
    foundation::Result<void> opened;
    for (size_t i = 0; i < muxer_->tracks.size() && opened; ++i)
        opened = muxer_->tracks[i]->open(muxer_->output.get(), starts[i]);
    if (opened)
        opened = writeHeader();
    lock.lock();
    return opened;
}

foundation::Result<void> AssetWriter::writeHeader() {
    AVDictionary* options = nullptr;
    // The movie's own timescale carries a late-starting track's empty edit:
    // keep it at the video track's so the first frame's time survives
    // exactly rather than rounded to milliseconds.
    for (size_t i = 0; i < inputs_.size(); ++i) {
        if (inputs_[i]->mediaType() != MediaType::Video)
            continue;
        int64_t scale = muxer_->tracks[i]->timescale();
        while (scale < 10000)
            scale *= 2;
        av_dict_set_int(&options, "video_track_timescale", scale, 0);
        av_dict_set_int(&options, "movie_timescale", scale, 0);
        break;
    }
    if (faststart_ && (fileType_ == FileType::Mpeg4 || fileType_ == FileType::QuickTimeMovie ||
                       fileType_ == FileType::AppleM4A))
        av_dict_set(&options, "movflags", "+faststart", 0);
    int status = avformat_write_header(muxer_->output.get(), &options);
    av_dict_free(&options);
    if (status < 0)
        return writerError(WriterError::Header,
                           "Could not write the file header (" + ffmpeg::errorText(status) + ").");
    muxer_->headerWritten = true;
    return {};
}

// Flushes every encoder, then completes the file.
foundation::Result<void> AssetWriter::completeFile() {
    bool anyMedia = false;
    for (const auto& track : muxer_->tracks) {
        if (auto flushed = track->flush(); !flushed)
            return flushed;
        anyMedia = anyMedia || track->wroteMedia();
    }
    if (!anyMedia)
        return writerError(WriterError::NoMedia, "No media data were appended.");
    int status = av_write_trailer(muxer_->output.get());
    if (status < 0)
        return writerError(WriterError::Complete,
                           "Could not complete the file (" + ffmpeg::errorText(status) + ").");
    if (auto committed = muxer_->output.commit(); !committed)
        return writerError(WriterError::Complete, committed.error().message);
    return {};
}

// Closing releases the file before anyone is told; a file that was not
// completed never takes the output's name.
void AssetWriter::closeFile() {
    for (const auto& track : muxer_->tracks)
        track->close();
    muxer_->output.discard();
}

void AssetWriter::report(const foundation::Result<void>& written) {
    std::unique_lock lock(mutex_);
    if (!written)
        failLocked(written.error());
    else if (status_ == Status::Writing)
        status_ = Status::Completed;
    // Anything still queued is released now.
    for (Queue& queue : queues_)
        queue.items.clear();
    auto completion = std::move(completion_);
    workerDone_ = true;
    changed_.notify_all();
    lock.unlock();
    if (completion)
        completion();
}

} // namespace lumora::media
