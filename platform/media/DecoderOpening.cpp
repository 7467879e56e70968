#include "media/DecoderOpening.h"

#include "media/PictureSizeLimit.h"
#include "media/ReaderError.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>

namespace lumora::media {

using foundation::Result;

namespace {

// The decoder FFmpeg would pick, passed over where it only drives a hardware
// device: those need a device set up and decode differently from machine to
// machine.
const AVCodec* softwareDecoder(AVCodecID id) {
    const AVCodec* experimental = nullptr;
    void* at = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&at)) {
        if (codec->id != id || !av_codec_is_decoder(codec) ||
            (codec->capabilities & AV_CODEC_CAP_HARDWARE))
            continue;
        if (!(codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
            return codec;
        if (!experimental)
            experimental = codec;
    }
    return experimental;
}

std::string streamKind(const AVCodecParameters& parameters) {
    const char* kind = av_get_media_type_string(parameters.codec_type);
    return kind ? kind : "other";
}

// Why a track has no decoder: its codec by name, or, for a format nobody
// knows, the tag the file gives it.
std::string noDecoderText(const AVCodecParameters& parameters) {
    if (parameters.codec_id != AV_CODEC_ID_NONE)
        return std::string("The ") + avcodec_get_name(parameters.codec_id) + " " +
               streamKind(parameters) + " track cannot be decoded.";
    std::string tag;
    for (int shift = 0; shift < 32 && (parameters.codec_tag >> shift) != 0; shift += 8) {
        char c = char((parameters.codec_tag >> shift) & 0xff);
        tag += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    }
    return "The " + streamKind(parameters) + " track is in an unknown format" +
           (tag.empty() ? std::string() : " (tagged \"" + tag + "\")") + " and cannot be decoded.";
}

} // namespace

Result<void> refuseOversizedPicture(int width, int height) {
    if (isUsablePictureSize(width, height))
        return {};
    return readerError(ReaderError::PictureSize, oversizedPictureText(width, height));
}

Result<ffmpeg::CodecContext> openDecoder(const AVStream& stream) {
    const AVCodecParameters& parameters = *stream.codecpar;
    const AVCodec* codec = softwareDecoder(parameters.codec_id);
    if (!codec)
        return readerError(ReaderError::NoDecoder, noDecoderText(parameters));
    ffmpeg::CodecContext context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), &parameters) < 0)
        return readerError(ReaderError::DecoderSetUp, "Could not set up the decoder.");
    context->pkt_timebase = stream.time_base;
    if (auto usable = refuseOversizedPicture(context->width, context->height); !usable)
        return usable.error();
    // The container may understate what the pictures hold: the decoder
    // refuses larger ones before it allocates them.
    if (parameters.codec_type == AVMEDIA_TYPE_VIDEO)
        context->max_pixels = int64_t(maxPictureSide) * maxPictureSide;
    // Decoding outpaces encoding well before four threads; more only cost
    // memory (each frame thread holds its own pictures).
    context->thread_count = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    int status = avcodec_open2(context.get(), codec, nullptr);
    if (status < 0)
        return readerError(ReaderError::DecoderOpen,
                           "Could not open the decoder (" + ffmpeg::errorText(status) + ").");
    return context;
}

} // namespace lumora::media
