#pragma once

// Internal to the media module (FFmpeg types): what an export writes for
// each composition track, packet by packet.

#include "foundation/Error.h"
#include "media/FfmpegHandles.h"

#include <memory>

namespace lumora::media {

class CompositionTrack;

// The packets of one output track in decode order, timed on the
// composition's time line in timeBase().
class ExportTrackSource {
public:
    virtual ~ExportTrackSource() = default;
    // Fills the output stream's codec parameters; called before the header.
    [[nodiscard]] virtual foundation::Result<void>
    describe(AVCodecParameters* parameters) const = 0;
    virtual AVRational timeBase() const = 0;
    // The next packet into `packet`; false at the end.
    [[nodiscard]] virtual foundation::Result<bool> next(AVPacket* packet) = 0;
};

// Pictures to encode, timed on the composition's time line. The segments of
// one track give them now; a video composition's renderer is another source.
class VideoFrameSource {
public:
    virtual ~VideoFrameSource() = default;
    // The next picture (pts in the encode settings' time base), owned by the
    // source until the next call; nullptr at the end.
    virtual foundation::Result<AVFrame*> next() = 0;
};

// An odd width or height is padded by one line that repeats the picture's
// edge (see H264Encoder.h), so the decoded picture is one larger.
struct VideoEncodeSettings {
    int width = 0;
    int height = 0;
    AVRational timeBase{1, 600};
    AVRational frameRate{0, 1};
    AVRational sampleAspectRatio{0, 1};
};

// Copies the source packets unchanged. Fails when the segments' codecs
// differ.
foundation::Result<std::unique_ptr<ExportTrackSource>>
makePacketCopy(const CompositionTrack& track);
// Decodes the segments and encodes AAC (silence in the gaps).
foundation::Result<std::unique_ptr<ExportTrackSource>>
makeAacTranscode(const CompositionTrack& track, bool globalHeader);
// H.264 at high quality of whatever the pictures source gives.
foundation::Result<std::unique_ptr<ExportTrackSource>>
makeH264Encode(std::unique_ptr<VideoFrameSource> pictures, const VideoEncodeSettings& settings,
               bool globalHeader);
// Decodes the segments and encodes H.264 at high quality, at the first
// segment's picture size.
foundation::Result<std::unique_ptr<ExportTrackSource>>
makeH264Transcode(const CompositionTrack& track, bool globalHeader);

} // namespace lumora::media
