#pragma once

// Internal to the media module (FFmpeg types).

#include "media/AssetWriterInput.h"
#include "media/AssetWriterTrack.h"

namespace lumora::media {

// A writer's sound track: appended PCM of any format, converted and cut
// into the encoder's frames (AAC, or big-endian 16-bit PCM).
class AudioTrackWriter final : public AssetWriterTrack {
public:
    explicit AudioTrackWriter(const AssetWriterInput& input);

    [[nodiscard]] foundation::Result<void> open(AVFormatContext* output,
                                                const Start& start) override;
    [[nodiscard]] foundation::Result<void> encode(const AssetWriterItem& item) override;
    [[nodiscard]] foundation::Result<void> flush() override;

private:
    [[nodiscard]] foundation::Result<void> convertFrom(const PcmLayout& format);
    // Encodes the whole frames waiting; with `all`, the last short one too.
    [[nodiscard]] foundation::Result<void> encodeWaiting(bool all);

    AudioOutputSettings settings_;
    ffmpeg::Swr converter_;
    PcmLayout convertedFrom_;
    ffmpeg::AudioFifo waiting_;
    int64_t nextSample_ = 0;
    bool clockSet_ = false;
};

} // namespace lumora::media
