/*
 * Makes test clips in foreign containers by running the ffmpeg command-line tool, patches bytes of
 * some of the written files, and checks exported movies made from them. writeForeignClip builds
 * one ffmpeg command in this order: picture and tone inputs, optional subtitles, crop, the
 * container's output arguments and the clock offset. For AVI it then rewrites the index flags.
 * writeEditedMovie writes a QuickTime movie, finds its media data by walking the top-level boxes
 * and hands that span to an edit before writing the bytes back. firstPictureLevel decodes the
 * first picture to BGRA through the asset reader.
 */
#include "testing/ForeignClips.h"

#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "testing/DecodedPictures.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>

namespace lumora::testing {

namespace {

// Fixed options go before the caller's: no reading from the terminal, errors only, and -y to
// overwrite an existing output. The call succeeds only when std::system reports 0.
bool runFfmpeg(const std::string& arguments) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
    return std::system(command.c_str()) == 0;
}

// Keeps a path with spaces as one shell argument.
std::string inQuotes(const std::string& path) {
    return "\"" + path + "\"";
}

// An unreadable file gives an empty string, in which the box and index walkers then find nothing.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's contents; false when the file could not be opened or written.
bool writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out);
}

// Reads `count` bytes from `at`, most significant first: 00 00 00 18 gives 24. The caller keeps at
// + count within the string.
uint64_t bigEndian(const std::string& bytes, size_t at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | uint8_t(bytes[at + size_t(i)]);
    return value;
}

// Where the payload of the top-level "mdat" box starts and ends; nothing
// when the file has none.
std::optional<std::pair<size_t, size_t>> mediaDataSpan(const std::string& bytes) {
    // Walks the boxes by their declared sizes. Each box starts with a 4-byte size and a 4-byte
    // type, so a 24-byte "ftyp" at 0 puts the next box at 24.
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        uint64_t size = bigEndian(bytes, at, 4);
        size_t header = 8;
        // A size of 1 means a 64-bit size follows the type, so the header is 16 bytes.
        if (size == 1 && at + 16 <= bytes.size()) {
            size = bigEndian(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            // A size of 0 means the box runs to the end of the file.
            size = bytes.size() - at;
        }
        // A size smaller than its header, such as a 1 whose 64-bit size does not fit in the file,
        // would not move the walk forward.
        if (size < header)
            return std::nullopt;
        // The span is clamped to the file, so an mdat that claims more than the file holds still
        // yields what is there.
        if (bytes.compare(at + 4, 4, "mdat") == 0)
            return std::pair{at + header, std::min<size_t>(bytes.size(), at + size)};
        at += size;
    }
    return std::nullopt;
}

// Reads four bytes from `at`, least significant first, as RIFF stores them: 18 00 00 00 gives 24.
uint32_t littleEndian(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[at + size_t(i)]);
    return value;
}

// Clears the key frame flag of every sound chunk ("##wb") in an AVI's index.
bool unflagSoundInIndex(const std::string& path) {
    constexpr uint32_t keyFrame = 0x10;
    std::string bytes = readAll(path);
    // The last "idx1" in the file is taken. Its 4-byte little-endian size follows the tag, which
    // the check below keeps within the file.
    size_t index = bytes.rfind("idx1");
    if (index == std::string::npos || index + 8 > bytes.size())
        return false;
    // The entries end where the chunk's size says, clamped to the file.
    size_t end = std::min(bytes.size(), index + 8 + littleEndian(bytes, index + 4));
    // Each entry is 16 bytes: chunk id, flags, offset and size. An id such as "01wb" names a sound
    // chunk, so only its last two characters are compared.
    for (size_t entry = index + 8; entry + 16 <= end; entry += 16) {
        if (bytes.compare(entry + 2, 2, "wb") != 0)
            continue;
        // Only the key frame bit is cleared and the other bits are kept, written back
        // little-endian: flags of 0x10 become 0.
        uint32_t flags = littleEndian(bytes, entry + 4) & ~keyFrame;
        for (int i = 0; i < 4; ++i)
            bytes[entry + 4 + size_t(i)] = char((flags >> (8 * i)) & 0xff);
    }
    return writeAll(path, bytes);
}

// An H.264 QuickTime movie of the given picture source (and muxer
// options), its media data then changed by `edit` (the bytes, and where the
// media data's payload starts and ends).
bool writeEditedMovie(const std::string& path, const std::string& source,
                      const std::function<void(std::string&, size_t, size_t)>& edit) {
    // `source` is a lavfi input spec, possibly followed by muxer options, which then sit among the
    // output arguments.
    if (!runFfmpeg("-f lavfi -i " + source + " -c:v libx264 -pix_fmt yuv420p -f mov " +
                   inQuotes(path)))
        return false;
    std::string bytes = readAll(path);
    // Without an mdat box there is nothing to edit, and the file stays as ffmpeg wrote it.
    auto media = mediaDataSpan(bytes);
    if (!media)
        return false;
    // The edit may change bytes in place or cut the string; whatever it leaves is written back.
    edit(bytes, media->first, media->second);
    return writeAll(path, bytes);
}

// Gives two inputs: the picture first (input 0) and a 440 Hz tone (input 1), both `seconds` long,
// with a trailing space so more arguments can follow. A still is looped at the clip's rate and cut
// by -t, so 2 s at 30 fps gives 60 pictures.
std::string picture(const ForeignClip& clip, const std::string& stillPicturePath) {
    std::ostringstream source;
    if (stillPicturePath.empty())
        source << "-f lavfi -i testsrc=s=160x90:r=" << clip.framesPerSecond
               << ":d=" << clip.seconds;
    else
        source << "-loop 1 -framerate " << clip.framesPerSecond << " -t " << clip.seconds << " -i "
               << inQuotes(stillPicturePath);
    source << " -f lavfi -i sine=f=440:d=" << clip.seconds << " ";
    return source.str();
}

// A subtitle file with one line at the start and one twelve minutes in.
std::optional<std::string> writeLongSubtitles(const std::string& path) {
    // The second cue ends at 12:00, so the subtitle track outlasts the clip's pictures and sound.
    if (!writeAll(path, "1\n00:00:00,500 --> 00:00:01,500\nhello\n\n"
                        "2\n00:11:58,000 --> 00:12:00,000\nstill here\n"))
        return "the subtitles could not be written";
    return std::nullopt;
}

} // namespace

// A start of 21.4 s gives "_at_21.4s", and the dot is then replaced: "ts_at_21_4s".
std::string ForeignClip::name() const {
    std::string start;
    if (clockStartSeconds != 0) {
        std::ostringstream seconds;
        seconds << "_at_" << clockStartSeconds << "s";
        start = seconds.str();
        std::replace(start.begin(), start.end(), '.', '_');
    }
    return container().name + start;
}

std::string ForeignClip::extension() const {
    return container().extension;
}

// How each kind is named and written.
ForeignClip::Container ForeignClip::container() const {
    // Each case gives the name, the extension and the ffmpeg output arguments. Input 0 is the
    // picture and input 1 the tone; the Matroska case also maps input 2, the subtitles.
    switch (kind) {
    case ForeignKind::TransportStream:
        // Without the muxer's own delay the clock starts where asked.
        return {"ts", ".ts",
                "-c:v libx264 -pix_fmt yuv420p -c:a aac -muxdelay 0 -muxpreload 0 -f mpegts"};
    case ForeignKind::Vp8VorbisWebm:
        return {"vp8_webm", ".webm",
                "-c:v libvpx -b:v 200k -deadline realtime -cpu-used 8 -c:a libvorbis -f webm"};
    case ForeignKind::TheoraVorbisOgg:
        return {"theora_ogg", ".ogg", "-c:v libtheora -q:v 5 -c:a libvorbis -f ogg"};
    case ForeignKind::MatroskaWithLongSubtitles:
        return {"long_subtitles_mkv", ".mkv",
                "-map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p -c:a aac -c:s srt -f matroska"};
    case ForeignKind::MjpegPcmAvi:
        return {"mjpeg_avi", ".avi", "-c:v mjpeg -pix_fmt yuvj420p -c:a pcm_s16le -f avi"};
    }
    // Reached only by a value outside the enum: no extension and no output arguments.
    return {"clip", "", ""};
}

// gtest finds this overload by argument type, so parameterised tests are named after the clip.
void PrintTo(const ForeignClip& clip, std::ostream* out) {
    *out << clip.name();
}

// The clip's name plus its extension, e.g. "ts_at_21_4s.ts", so the same clip always lands at the
// same path.
foundation::Url foreignClipUrl(const foundation::Url& folder, const ForeignClip& clip) {
    return folder.appendingPathComponent(clip.name() + clip.extension());
}

std::optional<std::string> writeForeignClip(const foundation::Url& url, const ForeignClip& clip,
                                            const std::string& stillPicturePath) {
    // Arguments follow the order ffmpeg reads them in: every input, then filter and output
    // options, then the output path last.
    std::ostringstream arguments;
    arguments << picture(clip, stillPicturePath);
    if (clip.kind == ForeignKind::MatroskaWithLongSubtitles) {
        // The subtitles sit beside the clip at its path with ".srt" added, and become input 2.
        std::string subtitles = url.path() + ".srt";
        if (auto failed = writeLongSubtitles(subtitles))
            return failed;
        arguments << "-i " << inQuotes(subtitles) << " ";
    }
    // A photo is cut to a centred 16:9 band as wide as the photo, then scaled to 160x90 with
    // square pixels: a 4000x3000 photo becomes 4000x2250, then 160x90.
    if (!stillPicturePath.empty())
        arguments << "-vf crop=iw:iw*9/16,scale=160:90,setsar=1 ";
    arguments << clip.container().arguments << " ";
    // Shifts every output timestamp so the clock starts at clockStartSeconds instead of zero.
    if (clip.clockStartSeconds != 0)
        arguments << "-output_ts_offset " << clip.clockStartSeconds << " ";
    if (!runFfmpeg(arguments.str() + inQuotes(url.path())))
        return "ffmpeg could not write " + url.lastPathComponent();
    // Only the AVI is changed after writing, and a failure there is reported like a failure to
    // write.
    if (clip.kind == ForeignKind::MjpegPcmAvi && !unflagSoundInIndex(url.path()))
        return "the index of " + url.lastPathComponent() + " could not be changed";
    return std::nullopt;
}

void expectPlacedFromTheFirstPicture(const foundation::Url& movie, const ForeignClip& clip) {
    // One picture time, 1/30 s at 30 fps. The duration checks allow that plus 30 ms, about 0.063
    // s.
    const double frame = 1.0 / clip.framesPerSecond;
    auto pictures = readPictures(movie);
    // ASSERT ends the check on an empty list, since front() below needs a picture.
    ASSERT_FALSE(pictures.empty());
    // The sound may run on for part of a frame (an encoder's priming), and
    // a movie lasts as long as its sound.
    EXPECT_NEAR(double(pictures.size()), clip.seconds * clip.framesPerSecond, 1);
    // The first picture must be within a millisecond of zero, so whatever clock start the clip had
    // must be gone.
    EXPECT_NEAR(pictures.front().time.seconds(), 0, 1e-3);
    auto asset = media::Asset::make(movie);
    // At 30 fps a 2 s clip must last between about 1.937 and 2.063 s.
    EXPECT_NEAR(asset->duration().seconds(), clip.seconds, frame + 0.03);
    // A missing picture gives -1, so it fails this check like a black one.
    EXPECT_GT(firstPictureLevel(movie), 40) << "the movie starts with a black picture";
    auto sound = asset->tracks(media::MediaType::Audio);
    // Exactly one sound track, whose length is then checked against the clip.
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_NEAR(sound.front()->timeRange().duration.seconds(), clip.seconds, frame + 0.03);
}

// The edit cuts the file at the start of the mdat payload. The mdat box's own header stays and
// still claims the full size of pictures that are not there.
bool writeHeaderOnlyMovie(const foundation::Url& url, int seconds) {
    // The header first, so that cutting the file keeps all of it.
    return writeEditedMovie(
        url.path(), "testsrc=s=64x36:r=1:d=" + std::to_string(seconds) + " -movflags +faststart",
        [](std::string& bytes, size_t media, size_t) { bytes.resize(media); });
}

// Every payload byte is zeroed, while the sample tables in the header, which point into it, are
// left as they are.
bool writeMovieWithBlankedPictures(const foundation::Url& url, int seconds) {
    return writeEditedMovie(url.path(), "testsrc=s=64x36:r=30:d=" + std::to_string(seconds),
                            [](std::string& bytes, size_t media, size_t end) {
                                std::fill(bytes.begin() + long(media), bytes.begin() + long(end),
                                          '\0');
                            });
}

// Decodes only the first video sample as BGRA and averages (B+G+R)/3 over every pixel: white gives
// 255 and black 0.
double firstPictureLevel(const foundation::Url& url) {
    auto asset = media::Asset::make(url);
    auto tracks = asset->tracks(media::MediaType::Video);
    auto reader = media::AssetReader::make(asset);
    // Any failure before a picture is in hand (no video track, no reader, no start, no image)
    // gives -1, below every real level.
    if (tracks.empty() || !reader)
        return -1;
    media::ReaderOutputSettings settings;
    settings.pixelFormat = media::PixelFormat::BGRA;
    auto output = media::AssetReaderTrackOutput::make(tracks.front(), settings);
    reader.value()->addOutput(output);
    if (!reader.value()->startReading())
        return -1;
    auto sample = output->copyNextSampleBuffer();
    if (!sample || !sample->imageBuffer())
        return -1;
    const auto& picture = *sample->imageBuffer();
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        // Rows are stepped by bytesPerRow, which can exceed width*4 when rows are padded.
        const uint8_t* row = picture.planeData(0) + size_t(y) * size_t(picture.bytesPerRow(0));
        for (int x = 0; x < picture.width(); ++x)
            sum += (row[4 * x] + row[4 * x + 1] + row[4 * x + 2]) / 3.0;
    }
    return sum / (double(picture.width()) * picture.height());
}

} // namespace lumora::testing
