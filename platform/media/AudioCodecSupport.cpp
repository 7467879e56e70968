/*
 * Wraps FFmpeg's file opening for reading and writing and turns its error codes into text. Input
 * files are opened through whitelists of protocol and demuxer. Output files are owned by
 * OutputFile, which closes the I/O context and frees the format context when it is destroyed or
 * overwritten by a move.
 */
#include "media/AudioCodecSupport.h"

extern "C" {
#include <libavutil/error.h>
}

namespace lumora::media {

using foundation::Error;
using foundation::Result;

std::string ffmpegErrorText(int code) {
    // The buffer starts zeroed, so the returned text is empty rather than garbage if av_strerror
    // writes nothing.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

Result<InputFile> openInputFile(const foundation::Url& url) {
    if (!url.isFileUrl() || url.path().empty())
        return Error{"media", -11, "Only local files can be opened: " + url.absoluteString()};
    AVDictionary* options = nullptr;
    // Limiting the protocols to "file" keeps playlists or references inside the file from opening
    // anything else.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist",
                "mov,mp4,m4a,3gp,3g2,mj2,mp3,aiff,wav,flac,ogg,matroska,webm,aac,caf,avi", 0);
    AVFormatContext* context = nullptr;
    std::string address = "file:" + url.path();
    int status = avformat_open_input(&context, address.c_str(), nullptr, &options);
    // avformat_open_input consumes the options it recognises; whatever remains is freed here on
    // both success and failure.
    av_dict_free(&options);
    if (status < 0)
        return Error{"media", -12,
                     "The file " + url.lastPathComponent() + " could not be opened (" +
                         ffmpegErrorText(status) + ")."};
    // Ownership is taken before the stream probe so that a probe failure still closes the input.
    InputFile input(context);
    status = avformat_find_stream_info(context, nullptr);
    if (status < 0)
        return Error{"media", -13,
                     "The file " + url.lastPathComponent() + " is not a readable media file (" +
                         ffmpegErrorText(status) + ")."};
    return input;
}

OutputFile::~OutputFile() {
    if (!context_)
        return;
    // Formats flagged AVFMT_NOFILE never open a pb of their own, so only a pb this code opened is
    // closed.
    if (context_->pb && !(context_->oformat->flags & AVFMT_NOFILE))
        avio_closep(&context_->pb);
    avformat_free_context(context_);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // The old context moves into a temporary whose destructor releases it at the end of this
        // block.
        OutputFile dying(std::move(*this));
        context_ = other.context_;
        other.context_ = nullptr;
    }
    return *this;
}

Result<OutputFile> OutputFile::create(const foundation::Url& url, const char* muxerName) {
    if (!url.isFileUrl() || url.path().empty())
        return Error{"media", -14, "Only local files can be written: " + url.absoluteString()};
    OutputFile file;
    int status = avformat_alloc_output_context2(&file.context_, nullptr, muxerName, nullptr);
    if (status < 0 || !file.context_)
        return Error{"media", -14, std::string("No muxer for ") + muxerName + "."};
    std::string address = "file:" + url.path();
    // The context's url must be heap memory from av_strdup because avformat_free_context frees it.
    file.context_->url = av_strdup(address.c_str());
    status = avio_open(&file.context_->pb, address.c_str(), AVIO_FLAG_WRITE);
    // On this failure the local OutputFile's destructor frees the context that was already
    // allocated.
    if (status < 0)
        return Error{"media", -15,
                     "The file " + url.lastPathComponent() + " could not be created (" +
                         ffmpegErrorText(status) + ")."};
    return file;
}

} // namespace lumora::media
