#pragma once

// Internal to the media module (FFmpeg types).

#include "foundation/Error.h"
#include "media/FfmpegHandles.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace lumora::media {

// A media file opened for demuxing. A media file is outside input, so opening
// it reads that file and nothing else: only the "file" protocol, only the
// demuxers of self-contained formats (no playlists, concatenation, image
// sequences or external references), probing bounded, and every blocking call
// under a deadline so a hostile file cannot hang the caller.
class MediaInput {
public:
    // How much opening learns.
    enum class Probing {
        // Reads packets until every stream's codec is known.
        Streams,
        // Reads the container's header only: its streams and, where the
        // container keeps one, its sample index (nothing is decoded).
        HeaderOnly,
    };

    // Opens and probes the file at a plain path.
    static foundation::Result<std::unique_ptr<MediaInput>> open(const std::string& path,
                                                                Probing probing = Probing::Streams);
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    AVFormatContext* context() const { return context_; }
    const std::string& path() const { return path_; }

    // Next packet of any stream; AVERROR_EOF at the end, another negative
    // code on failure (a stalled demuxer counts as failure).
    int readPacket(AVPacket* packet);
    // Seeks so that the next packets of the stream start at a key frame at or
    // before the timestamp (in the stream's time base).
    int seekToKeyFrame(int streamIndex, int64_t timestamp);

    // FFmpeg's own chatter about damaged files is noise on our stderr; our
    // errors carry what matters. LUMORA_FFMPEG_LOG=1 brings it back.
    static void quietLibraryLog();

    // The demuxers we accept, comma separated.
    static const char* allowedDemuxers();

private:
    MediaInput() = default;
    void armDeadline(std::chrono::milliseconds budget);
    static int interruptCallback(void* opaque);

    AVFormatContext* context_ = nullptr;
    std::string path_;
    std::atomic<int64_t> deadlineNanos_{0};
};

} // namespace lumora::media
