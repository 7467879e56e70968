#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "media/AssetWriterInput.h"
#include "media/AssetWriterItem.h"
#include "media/FileType.h"
#include "media/Time.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lumora::media {

// Writes media appended to its inputs into a new file of the declared type
// (never chosen from the file name). Encoding and muxing run on the writer's
// own thread; appends queue up to a small bound, which
// AssetWriterInput::isReadyForMoreMediaData() reports and
// AssetWriterInput::waitUntilReadyForMoreMediaData() waits for.
class AssetWriter : public std::enable_shared_from_this<AssetWriter> {
public:
    enum class Status { Unknown, Writing, Completed, Failed, Cancelled };

    // Fails for a URL that is not a file URL, an existing file (it is never
    // overwritten) or a missing folder.
    static foundation::Result<std::shared_ptr<AssetWriter>> make(const foundation::Url& outputUrl,
                                                                 FileType fileType);
    ~AssetWriter();

    const foundation::Url& outputUrl() const { return url_; }
    FileType outputFileType() const { return fileType_; }
    // MPEG-4 and QuickTime: put the movie header first so playback can start
    // before the whole file has arrived.
    void setShouldOptimizeForNetworkUse(bool optimize) { faststart_ = optimize; }

    bool canAddInput(const std::shared_ptr<AssetWriterInput>& input) const;
    void addInput(std::shared_ptr<AssetWriterInput> input);
    const std::vector<std::shared_ptr<AssetWriterInput>>& inputs() const { return inputs_; }

    // Creates the file and starts the writer's thread.
    bool startWriting();
    // Media before this time are dropped; times are written as given, so a
    // session that starts at 0.1 s gives a track that starts at 0.1 s.
    void startSession(Time sourceTime);
    // Finishes every input, completes the file and then calls the completion
    // once, on the writer's own thread.
    void finishWriting(std::function<void()> completion);
    // Stops writing and removes the unfinished file; returns once the
    // writer's thread has done so.
    void cancelWriting();

    Status status() const;
    std::optional<foundation::Error> error() const;

    AssetWriter(const foundation::Url& url, FileType fileType, std::nullptr_t);

private:
    friend class AssetWriterInput;
    using Item = AssetWriterItem;
    struct Queue {
        std::deque<Item> items;
        bool finished = false;
    };
    struct Muxer;

    bool inputReady(int index) const;
    bool inputReadyLocked(int index) const;
    bool waitUntilInputReady(int index);
    bool enqueue(int index, Item item);
    void inputFinished(int index);
    void failLocked(foundation::Error error);

    // The writer's thread: a scheduling loop over the tracks.
    void run();
    [[nodiscard]] foundation::Result<void> writeQueuedMedia();
    bool readyToOpen() const;
    bool nothingQueued() const;
    int earliestQueue() const;
    [[nodiscard]] foundation::Result<void> openTracks(std::unique_lock<std::mutex>& lock);
    [[nodiscard]] foundation::Result<void> writeHeader();
    [[nodiscard]] foundation::Result<void> completeFile();
    void closeFile();
    void report(const foundation::Result<void>& written);

    foundation::Url url_;
    FileType fileType_;
    bool faststart_ = false;
    std::vector<std::shared_ptr<AssetWriterInput>> inputs_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Status status_ = Status::Unknown;
    std::optional<foundation::Error> error_;
    std::optional<Time> sessionStart_;
    std::vector<Queue> queues_;
    bool finishing_ = false;
    bool workerDone_ = false;
    std::function<void()> completion_;
    std::unique_ptr<Muxer> muxer_;
    std::thread thread_;
};

} // namespace lumora::media
