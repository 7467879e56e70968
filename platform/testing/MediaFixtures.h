#pragma once

#include "foundation/Url.h"
#include "gfx/AffineTransform.h"
#include "gfx/Image.h"
#include "media/FileType.h"
#include "media/PixelBuffer.h"
#include "media/Time.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lumora::testing {

// A tiny test video whose every frame shows its own index as a pattern of
// big black and white blocks, readable back after lossy compression.
struct VideoFixture {
    int width = 160;
    int height = 90;
    // Presentation time of each frame, in order; frame i shows index i.
    std::vector<media::Time> frameTimes;
    std::optional<gfx::AffineTransform> transform;
    // A second video track (written first) whose frames show index + 1000.
    bool extraVideoTrackFirst = false;
    // A tone of toneHertz over the video's length.
    bool withTone = false;
    double toneHertz = 440;
    media::FileType fileType = media::FileType::QuickTimeMovie;
    float bitRate = 300000;
    std::optional<int> keyFrameInterval;
    // Coded in video range, as most recorded video is (full range otherwise).
    bool videoRange = false;
    // What frame i shows, drawn into a BGRA picture of the fixture's size;
    // the index pattern when unset.
    std::function<void(media::PixelBuffer& picture, int index)> drawFrame;
};

// A recording turned for showing, by clockwise quarter turns: with the
// offset that keeps the turned picture in place, or with none, as most
// phones and the ffmpeg tool's rotate tag write it.
struct TurnedRecording {
    std::string name;
    int quarterTurns = 1;
    bool withOffset = false;
    // The track matrix for stored pictures of the given size.
    gfx::AffineTransform transform(int width, int height) const;
};
// The quarter, half and three-quarter turns, each with and without offset.
const std::vector<TurnedRecording>& turnedRecordings();

// Draws a dark picture whose top-left quarter is white: where that quarter
// lands shows how the picture was turned.
void drawWhiteTopLeftQuarter(media::PixelBuffer& picture, int index);

// count frames step/timescale apart, the first at start/timescale.
std::vector<media::Time> regularTimes(int count, int64_t step, int32_t timescale,
                                      int64_t start = 0);

// Writes the fixture with our own writer; the error text on failure.
std::optional<std::string> writeVideo(const foundation::Url& url, const VideoFixture& fixture);

// Draws the index pattern over the whole picture (indices 0 to 4095).
void drawFrameIndex(media::PixelBuffer& picture, int index);
// The index the picture shows, or -1 when it shows none.
int readFrameIndex(const media::PixelBuffer& picture);
// The same for a picture as the player and the thumbnailer hand it out.
int readFrameIndex(const gfx::Image& picture);

struct DecodedFrame {
    int index = -1;
    media::Time time;
};
// Decodes a video track of the file (the last one unless told) and returns
// each frame's shown index and presentation time.
std::vector<DecodedFrame> readFrames(const foundation::Url& url,
                                     std::optional<int> videoTrackIndex = std::nullopt);

// The compressed samples of the last video track, in decode order, as stored.
std::vector<std::vector<uint8_t>> videoSamples(const foundation::Url& url);

// The container's major brand ("qt  ", "isom", "M4A ", ...), or empty.
std::string majorBrand(const foundation::Url& url);

// The colour description the first video stream declares, in FFmpeg's
// names ("bt709", "smpte170m", "tv", "pc"; "unknown" when not declared).
struct ColorTags {
    std::string primaries;
    std::string transfer;
    std::string matrix;
    std::string range;
    friend bool operator==(const ColorTags&, const ColorTags&) = default;
};
std::optional<ColorTags> videoColorTags(const foundation::Url& url);

// The display matrix the first video stream stores, as stored (nine
// values, 16.16 and 2.30 fixed point); none when it stores none.
std::optional<std::array<int32_t, 9>> storedDisplayMatrix(const foundation::Url& url);

// One grey MJPEG picture of the given size in an AVI file (small on disk
// whatever its size), made by the ffmpeg tool; whether it was written.
bool writeGreyStill(const foundation::Url& url, int width, int height);

// A clip of the ffmpeg tool's test picture (160x90, 30 frames a second)
// with a 440 Hz tone, for codecs and containers our own writer does not
// make: AC-3 or E-AC-3 sound, 5.1 channels, a transport stream whose clock
// starts late, as camcorders write them.
struct ToolClip {
    std::string audioCodec = "aac"; // "ac3", "eac3", ...
    int channels = 2;
    double seconds = 1;
    std::string container = "mp4"; // the tool's muxer name: "mp4", "mpegts", ...
    // Where the file's clock starts.
    double startSeconds = 0;
};
// Whether it was written.
bool writeToolClip(const foundation::Url& url, const ToolClip& clip);

// Soundtracks as cameras and disc rips carry them beside H.264 pictures.
struct SoundtrackKind {
    std::string name; // for test names: "Ac3Stereo"...
    std::string codec;
    int channels = 2;
    // A one-second clip with this soundtrack.
    ToolClip clip() const;
};
// AC-3 and E-AC-3 in stereo, AC-3 and AAC in 5.1.
const std::vector<SoundtrackKind>& cameraSoundtracks();
void PrintTo(const SoundtrackKind& kind, std::ostream* out);

// A 1 s H.264 clip whose AC-3 soundtrack changes its channel count halfway
// (`first` channels, then `then`), as broadcast recordings do between
// programmes. Whether it was written.
bool writeClipWithChannelChange(const foundation::Url& url, int first, int then);

// A 1 s MJPEG + PCM AVI clip (160x90) whose picture, sound or both are
// tagged with a format nobody knows ("QQQQ" for the picture, 0x5151 for the
// sound), as some cameras and damaged files have them. Whether it was
// written.
bool writeClipInUnknownFormats(const foundation::Url& url, bool unknownPicture, bool unknownSound);

// A fresh folder for one test's files, inside a sandbox removed when the
// test program ends.
foundation::Url scratchFolder(const std::string& name);

} // namespace lumora::testing
