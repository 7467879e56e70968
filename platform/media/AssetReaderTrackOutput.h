#pragma once

#include "foundation/Error.h"
#include "media/AssetTrack.h"
#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"
#include "media/TimeRange.h"

#include <memory>
#include <optional>
#include <vector>

namespace lumora::media {

class AssetReader;
class DecodedPictureConverter;
class DecodedSoundConverter;
class TrackDecoder;

// What a track output decodes to. Video: pictures in pixelFormat. Audio: PCM
// in sampleFormat/interleaved, at sampleRate and channelCount (0 keeps the
// track's own).
struct ReaderOutputSettings {
    PixelFormat pixelFormat = PixelFormat::NV12FullRange;
    SampleFormat sampleFormat = SampleFormat::Float32;
    bool interleaved = true;
    int sampleRate = 0;
    int channelCount = 0;
};

// Delivers one track's samples in presentation order with their times.
// Without settings it delivers the compressed samples as stored (in decode
// order), which is how callers index a track without decoding it.
class AssetReaderTrackOutput {
public:
    static std::shared_ptr<AssetReaderTrackOutput>
    make(std::shared_ptr<AssetTrack> track, std::optional<ReaderOutputSettings> settings);
    ~AssetReaderTrackOutput();

    const std::shared_ptr<AssetTrack>& track() const { return track_; }
    MediaType mediaType() const { return track_->mediaType(); }
    const std::optional<ReaderOutputSettings>& outputSettings() const { return settings_; }

    // Set before reading starts to allow resetForReadingTimeRange().
    void setSupportsRandomAccess(bool supports) { randomAccess_ = supports; }
    bool supportsRandomAccess() const { return randomAccess_; }

    // The next sample, or nothing at the end of the range or on failure (the
    // reader's status tells which).
    std::shared_ptr<SampleBuffer> copyNextSampleBuffer();

    // After the output has delivered its last sample: go on reading another
    // range of the same track without reopening the file.
    bool resetForReadingTimeRange(TimeRange range);

    AssetReaderTrackOutput(std::shared_ptr<AssetTrack> track,
                           std::optional<ReaderOutputSettings> settings, std::nullptr_t);

private:
    friend class AssetReader;
    [[nodiscard]] foundation::Result<void> start(AssetReader* reader, TimeRange range);
    // Both end the output and return nothing, for the caller to hand on.
    std::shared_ptr<SampleBuffer> fail(const foundation::Error& error);
    std::shared_ptr<SampleBuffer> endOfRange();
    bool finished() const;

    std::shared_ptr<SampleBuffer> nextCompressedSample();
    std::shared_ptr<SampleBuffer> nextDecodedSample();

    std::shared_ptr<AssetTrack> track_;
    std::optional<ReaderOutputSettings> settings_;
    bool randomAccess_ = false;
    AssetReader* reader_ = nullptr;
    std::unique_ptr<TrackDecoder> decoder_;
    std::unique_ptr<DecodedPictureConverter> pictures_;
    std::unique_ptr<DecodedSoundConverter> sound_;
    bool finished_ = false;
};

} // namespace lumora::media
