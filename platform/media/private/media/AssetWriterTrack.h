#pragma once

// Internal to the media module (FFmpeg types).

#include "foundation/Error.h"
#include "media/AssetWriterItem.h"
#include "media/FfmpegHandles.h"
#include "media/WriterError.h"

namespace lumora::media {

// One track of the file an AssetWriter writes: its encoder and its stream,
// opened, fed and flushed by the writer's thread only.
class AssetWriterTrack {
public:
    // What the writer knows when the tracks open: the first two queued times
    // of this track's input (invalid when missing) and the session start.
    struct Start {
        Time first = Time::invalid();
        Time second = Time::invalid();
        Time session = Time::invalid();
    };

    virtual ~AssetWriterTrack() = default;

    // Sets up the encoder and adds the track's stream to `output`, before
    // the container's header is written.
    [[nodiscard]] virtual foundation::Result<void> open(AVFormatContext* output,
                                                        const Start& start) = 0;
    [[nodiscard]] virtual foundation::Result<void> encode(const AssetWriterItem& item) = 0;
    // Encodes whatever the encoder still holds.
    [[nodiscard]] virtual foundation::Result<void> flush();

    int32_t timescale() const { return timescale_; }
    bool isOpen() const { return stream_ != nullptr; }
    bool wroteMedia() const { return wroteMedia_; }
    // Lets go of the encoder (before the file is closed).
    virtual void close() { codec_.reset(); }

protected:
    // Adds the stream for the opened encoder: codec_, or one the track
    // keeps itself.
    [[nodiscard]] foundation::Result<void> addStream(AVFormatContext* output,
                                                     const AVCodecContext& encoder);
    // Sends a frame to codec_ (nullptr: the end) and writes every packet it
    // gives.
    [[nodiscard]] foundation::Result<void> send(const AVFrame* frame);
    // Writes one packet of the stream's encoder, in the encoder's time.
    [[nodiscard]] foundation::Result<void> writePacket(AVPacket& packet);
    // A last look at each packet before it is written, in the encoder's time.
    virtual void preparePacket(AVPacket&) {}

    ffmpeg::CodecContext codec_;
    AVStream* stream_ = nullptr;
    int32_t timescale_ = 0;

private:
    [[nodiscard]] foundation::Result<void> writePackets();

    AVFormatContext* output_ = nullptr;
    AVRational encoderTimeBase_{0, 1};
    ffmpeg::Packet packet_ = ffmpeg::makePacket();
    bool wroteMedia_ = false;
};

} // namespace lumora::media
