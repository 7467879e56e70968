#pragma once

#include "foundation/Url.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lumora::testing {

// Containers and codecs our own writer never makes, as cameras and other
// apps hand them over. Each holds a colourful test picture (never black)
// at 160x90 and a tone.
enum class ForeignKind {
    // H.264 and AAC in an MPEG transport stream, as camcorders write them
    // (their clocks rarely start at zero).
    TransportStream,
    // VP8 and Vorbis in WebM: the first picture a few milliseconds after
    // the sound.
    Vp8VorbisWebm,
    // Theora and Vorbis in Ogg.
    TheoraVorbisOgg,
    // H.264 and AAC in Matroska beside a subtitle track that runs on for
    // twelve minutes.
    MatroskaWithLongSubtitles,
    // Motion JPEG and 16-bit PCM in AVI, as cameras record: their index
    // flags only the pictures as key frames, never the sound.
    MjpegPcmAvi,
};

struct ForeignClip {
    ForeignKind kind = ForeignKind::TransportStream;
    double seconds = 2;
    int framesPerSecond = 30;
    // Where the file's clock starts: the first picture's time.
    double clockStartSeconds = 0;

    // A name fit for a test and a file ("ts", "vp8_webm", ...), with the
    // clock's start when it is not zero ("ts_at_21_4s").
    std::string name() const;
    // The file name extension the container goes by (".ts", ".webm", ...).
    std::string extension() const;

    struct Container {
        const char* name;
        const char* extension;
        const char* arguments; // of the ffmpeg tool, for the output
    };
    Container container() const;
};

// Test names show the clip's name.
void PrintTo(const ForeignClip& clip, std::ostream* out);

// Writes the clip with the ffmpeg tool; the error text on failure. A still
// picture, when named, is shown instead of the test pattern, cut to 16:9
// (e.g. a photo with a person in it).
std::optional<std::string> writeForeignClip(const foundation::Url& url, const ForeignClip& clip,
                                            const std::string& stillPicturePath = {});

// The clip in `folder`, named after it.
foundation::Url foreignClipUrl(const foundation::Url& folder, const ForeignClip& clip);

// A movie whose header lists `seconds` of H.264 pictures at one a second
// while the file stops right after the header: none of the pictures it
// claims is there.
bool writeHeaderOnlyMovie(const foundation::Url& url, int seconds);

// A QuickTime movie of `seconds` at 30 pictures a second whose every
// picture's bytes are zeroed: the samples are listed and stored, but not
// one of them decodes.
bool writeMovieWithBlankedPictures(const foundation::Url& url, int seconds);

// The mean grey level (0 to 255) of a file's first picture, -1 when it
// has none.
double firstPictureLevel(const foundation::Url& url);

// Checks a movie made from the clip as every export must place it: its
// pictures from zero, as many as the clip's (or one more where the sound
// runs on), the first one not black, and picture and sound as long as the
// clip.
void expectPlacedFromTheFirstPicture(const foundation::Url& movie, const ForeignClip& clip);

} // namespace lumora::testing
