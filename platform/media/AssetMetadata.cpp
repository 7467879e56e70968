/*
 * Opens a file through MediaInput, picks its best audio stream and checks that a decoder exists
 * for that stream's codec. Only then does it fill in the title, artist and length from the
 * container and the stream. Each failure comes back as an audio error that starts with the file's
 * last path component.
 */
#include "media/AssetMetadata.h"

#include "media/AudioError.h"
#include "media/MediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace lumora::media {

namespace {

// Tags live on the container for most formats and on the stream for Ogg.
std::string tag(const AVFormatContext& context, const AVStream* stream, const char* key) {
    // The container is asked first, so a stream's tag counts only when the container has no
    // non-empty value for that key.
    for (AVDictionary* tags : {context.metadata, stream ? stream->metadata : nullptr}) {
        if (const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
            entry && entry->value && *entry->value)
            return entry->value;
    }
    return {};
}

double durationOf(const AVFormatContext& context, const AVStream& stream) {
    // The container's duration is in AV_TIME_BASE units, while the stream's is in its own time
    // base: 90000 ticks at 1/90000 give 1.0 s.
    if (context.duration > 0)
        return double(context.duration) / AV_TIME_BASE;
    if (stream.duration > 0)
        return double(stream.duration) * av_q2d(stream.time_base);
    return 0;
}

foundation::Error unreadable(AudioError code, const foundation::Url& url, const std::string& why) {
    return audioError(code, url.lastPathComponent() + ": " + why);
}

} // namespace

foundation::Result<AssetMetadata> AssetMetadata::read(const foundation::Url& url) {
    auto input = MediaInput::open(url.path());
    if (!input)
        return input.error();
    AVFormatContext& context = *input.value()->context();
    // A negative index means the file has no audio stream to use.
    int index = av_find_best_stream(&context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return unreadable(AudioError::NoAudio, url, "no sound in the file");
    const AVStream* stream = context.streams[index];
    if (!avcodec_find_decoder(stream->codecpar->codec_id))
        return unreadable(AudioError::DecoderOpen, url, "the sound's format cannot be decoded");
    AssetMetadata metadata;
    metadata.title = tag(context, stream, "title");
    metadata.artist = tag(context, stream, "artist");
    metadata.durationSeconds = durationOf(context, *stream);
    return metadata;
}

} // namespace lumora::media
