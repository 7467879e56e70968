#pragma once

// RAII owners for the FFmpeg objects the audio classes use, and the one way
// they open a media file. Private to the media module.

#include "foundation/Error.h"
#include "foundation/Url.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

namespace lumora::media {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFreer {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoFreer {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

using InputFile = std::unique_ptr<AVFormatContext, InputCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

// Opens a local media file for demuxing. A media file is outside input, so
// only the file protocol and plain single-file demuxers are allowed: nothing
// it says can make us read another file or the network.
foundation::Result<InputFile> openInputFile(const foundation::Url& url);

// An output file being muxed; closes the file and frees the context.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept : context_(other.context_) { other.context_ = nullptr; }
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // A muxer by its FFmpeg name ("mov", "mp4", "ipod", "aiff"), never
    // guessed from the file name. The file is opened (and truncated) now.
    static foundation::Result<OutputFile> create(const foundation::Url& url,
                                                 const char* muxerName);
    AVFormatContext* get() const { return context_; }
    AVFormatContext* operator->() const { return context_; }

private:
    AVFormatContext* context_ = nullptr;
};

// FFmpeg's text for an error code.
std::string ffmpegErrorText(int code);

} // namespace lumora::media
