#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "media/FileType.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumora::media {

class Asset;
class Composition;
class VideoComposition;

// Writes an asset or a composition into a new file, on a thread of its own.
//   Passthrough     every track copied as it is (no re-encoding); a track
//                   the container cannot hold unchanged makes it fail.
//   HighestQuality  H.264 at high quality and AAC; a video track that needs
//                   no change of its pictures is copied as it is.
//   AppleM4A        the audio only, as AAC.
class ExportSession : public std::enable_shared_from_this<ExportSession> {
public:
    enum class Preset { Passthrough, HighestQuality, AppleM4A };
    enum class Status { Unknown, Waiting, Exporting, Completed, Failed, Cancelled };

    // Nothing when there is nothing to export from.
    static std::shared_ptr<ExportSession> make(std::shared_ptr<Asset> asset, Preset preset);
    static std::shared_ptr<ExportSession> make(std::shared_ptr<Composition> composition,
                                               Preset preset);

    Preset preset() const { return preset_; }
    std::shared_ptr<const Composition> composition() const { return composition_; }

    // Set before exporting. The output must not exist yet: callers remove
    // an old file first.
    void setOutputUrl(const foundation::Url& url);
    std::optional<foundation::Url> outputUrl() const;
    void setOutputFileType(FileType type);
    // By identifier ("com.apple.m4a-audio"); an unknown one leaves no type.
    void setOutputFileType(const std::string& identifier);
    std::optional<FileType> outputFileType() const;
    // Puts the movie header before the media data (moov first).
    void setShouldOptimizeForNetworkUse(bool optimize);
    bool shouldOptimizeForNetworkUse() const;

    // Draws the video through a video composition (one rendered video track,
    // and the audio tracks one after another as one audio track). Ignored by
    // the audio-only preset.
    void setVideoComposition(std::shared_ptr<const VideoComposition> videoComposition);
    std::shared_ptr<const VideoComposition> videoComposition() const;

    // Starts the export and returns at once; the completion runs exactly
    // once, on the session's own thread, when it has ended. A second call
    // does nothing.
    void exportAsynchronously(std::function<void()> completion);
    // Stops a running export: its status becomes Cancelled and the partial
    // file is removed.
    void cancelExport();

    Status status() const;
    // Why it failed or was cancelled; nothing otherwise.
    std::optional<foundation::Error> error() const;

    ExportSession(std::shared_ptr<Composition> composition, Preset preset);
    ~ExportSession();

private:
    void run(std::function<void()> completion);
    void exportOutput();
    void writeOutput(const foundation::Url& url, FileType type);
    [[nodiscard]] foundation::Result<void> guardedWrite(const foundation::Url& url, FileType type);
    [[nodiscard]] foundation::Result<void> write(const foundation::Url& url, FileType type);
    void finish(Status status, std::optional<foundation::Error> error);

    const std::shared_ptr<Composition> composition_;
    const Preset preset_;

    mutable std::mutex mutex_;
    std::optional<foundation::Url> outputUrl_;
    std::optional<FileType> outputFileType_;
    bool optimizeForNetworkUse_ = false;
    std::shared_ptr<const VideoComposition> videoComposition_;
    bool started_ = false;
    bool cancelRequested_ = false;
    Status status_ = Status::Unknown;
    std::optional<foundation::Error> error_;
};

// "completed", "failed", ... for logs.
std::string toString(ExportSession::Status status);

} // namespace lumora::media
