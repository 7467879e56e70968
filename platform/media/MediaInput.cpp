#include "media/MediaInput.h"

#include "foundation/SystemErrorText.h"
#include "media/InputError.h"
#include "media/PictureMemory.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace lumora::media {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds OpenBudget{20000};
constexpr std::chrono::milliseconds ReadBudget{10000};

int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

} // namespace

void MediaInput::quietLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* wanted = std::getenv("LUMORA_FFMPEG_LOG");
        av_log_set_level(wanted && *wanted == '1' ? AV_LOG_INFO : AV_LOG_FATAL);
    });
}

const char* MediaInput::allowedDemuxers() {
    return "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mp3,aac,wav,aiff,flac,ogg,mpegts";
}

foundation::Result<std::unique_ptr<MediaInput>> MediaInput::open(const std::string& path,
                                                                 Probing probing) {
    // Everything decoded from here on is picture-sized.
    PictureMemory::returnLargeBlocksWhenFreed();
    quietLibraryLog();
    struct stat info {};
    if (path.empty())
        return inputError(InputError::Missing, "No file was given.");
    if (::stat(path.c_str(), &info) != 0) {
        int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            return inputError(InputError::Missing, "The file \"" + path + "\" does not exist.");
        // A link loop, a folder we may not enter...: the file may well be there.
        return inputError(InputError::Unreachable, "The file \"" + path + "\" cannot be opened: " +
                                                       foundation::systemErrorText(code) + ".");
    }
    // A FIFO or device could block forever or never end.
    if (!S_ISREG(info.st_mode))
        return inputError(InputError::NotAFile, "\"" + path + "\" is not a regular file.");
    if (info.st_size == 0)
        return inputError(InputError::Empty, "The file \"" + path + "\" is empty.");

    std::unique_ptr<MediaInput> input(new MediaInput);
    input->path_ = path;
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return inputError(InputError::OutOfMemory, "Out of memory opening \"" + path + "\".");
    context->interrupt_callback.callback = &MediaInput::interruptCallback;
    context->interrupt_callback.opaque = input.get();

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", allowedDemuxers(), 0);
    av_dict_set(&options, "probesize", "10000000", 0);
    av_dict_set(&options, "analyzeduration", "10000000", 0);
    // The QuickTime demuxer must never follow data references to other files.
    av_dict_set(&options, "enable_drefs", "0", 0);

    input->armDeadline(OpenBudget);
    // The explicit scheme keeps a name with a colon from naming a protocol.
    std::string url = "file:" + path;
    int status = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (status < 0) // avformat_open_input frees the context on failure
        return inputError(InputError::NotMedia, "The file \"" + path +
                                                    "\" is not a media file we can open (" +
                                                    ffmpeg::errorText(status) + ").");
    input->context_ = context;
    if (probing == Probing::HeaderOnly)
        return input;

    input->armDeadline(OpenBudget);
    status = avformat_find_stream_info(context, nullptr);
    if (status < 0)
        return inputError(InputError::Unreadable, "The file \"" + path + "\" could not be read (" +
                                                      ffmpeg::errorText(status) + ").");
    return input;
}

MediaInput::~MediaInput() {
    if (context_)
        avformat_close_input(&context_);
}

int MediaInput::readPacket(AVPacket* packet) {
    armDeadline(ReadBudget);
    return av_read_frame(context_, packet);
}

int MediaInput::seekToKeyFrame(int streamIndex, int64_t timestamp) {
    armDeadline(ReadBudget);
    int status = av_seek_frame(context_, streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
    if (status < 0 && streamIndex >= 0 && unsigned(streamIndex) < context_->nb_streams) {
        // An index may flag no key frame of a stream (cameras flag only the
        // pictures of an AVI): the pictures' key frames place every stream.
        AVRational base = context_->streams[streamIndex]->time_base;
        status = av_seek_frame(context_, -1, av_rescale_q(timestamp, base, AV_TIME_BASE_Q),
                               AVSEEK_FLAG_BACKWARD);
    }
    if (status < 0) // before the first key frame: start from the top
        status = avformat_seek_file(context_, streamIndex, INT64_MIN, INT64_MIN, timestamp, 0);
    return status;
}

void MediaInput::armDeadline(std::chrono::milliseconds budget) {
    deadlineNanos_.store(nowNanos() +
                         std::chrono::duration_cast<std::chrono::nanoseconds>(budget).count());
}

int MediaInput::interruptCallback(void* opaque) {
    auto* input = static_cast<MediaInput*>(opaque);
    return nowNanos() > input->deadlineNanos_.load() ? 1 : 0;
}

} // namespace lumora::media
