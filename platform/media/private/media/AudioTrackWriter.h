#pragma once

// Internal to the media module (FFmpeg types).

#include "media/AacEncoder.h"
#include "media/AssetWriterInput.h"
#include "media/AssetWriterTrack.h"

#include <memory>

namespace lumora::media {

// A writer's sound track: appended PCM of any format, converted to the
// encoder's. AAC goes through the one AAC set-up (at a rate AAC carries, cut
// into its frames); big-endian 16-bit PCM takes any amount.
class AudioTrackWriter final : public AssetWriterTrack {
public:
    explicit AudioTrackWriter(const AssetWriterInput& input);

    [[nodiscard]] foundation::Result<void> open(AVFormatContext* output,
                                                const Start& start) override;
    [[nodiscard]] foundation::Result<void> encode(const AssetWriterItem& item) override;
    [[nodiscard]] foundation::Result<void> flush() override;
    void close() override;

private:
    [[nodiscard]] foundation::Result<void> openAac(AVFormatContext* output);
    [[nodiscard]] foundation::Result<void> openPcm(AVFormatContext* output);
    // The open encoder: the AAC set-up's, or codec_ for PCM.
    AVCodecContext& encoder() const;
    [[nodiscard]] foundation::Result<void> convertFrom(const PcmLayout& format);
    [[nodiscard]] foundation::Result<void> convertAndEncode(const uint8_t** in, int frameCount);
    [[nodiscard]] foundation::Result<void> encodeConverted(AVFrame& frame);
    AacEncoder::PacketSink packetSink();

    AudioOutputSettings settings_;
    std::unique_ptr<AacEncoder> aac_;
    ffmpeg::Swr converter_;
    PcmLayout convertedFrom_;
    int64_t nextSample_ = 0;
    bool clockSet_ = false;
};

} // namespace lumora::media
