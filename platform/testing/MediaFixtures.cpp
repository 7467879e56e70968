/*
 * Makes and inspects video fixtures for tests. writeVideo drives the media writer with one or two
 * video inputs and an optional tone input. Frames are drawn by the fixture's callback or as a
 * frame-index pattern, then all inputs are finished and the call blocks until the writer is done.
 * readFrames, videoSamples and readFrameIndex read files back through the media reader. majorBrand
 * reads the raw header, and videoColorTags and storedDisplayMatrix use FFmpeg's view of a video
 * stream. The remaining writers run the ffmpeg tool, and scratchFolder hands out emptied folders
 * inside one sandbox shared by the whole program.
 */
#include "testing/MediaFixtures.h"

#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetWriter.h"
#include "media/AssetWriterInputPixelBufferAdaptor.h"
#include "testing/TestSandbox.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <numbers>
#include <thread>

namespace lumora::testing {

namespace {

// The picture is split into a grid of 4 columns by 3 rows, one block for each bit of a 12-bit
// word.
constexpr int Columns = 4;
constexpr int Rows = 3;
constexpr int Bits = Columns * Rows; // 11 bits of index and one parity bit

// The writer argument is unused; this blocks on the input alone. A false result stops the current
// frame's remaining tracks or ends the tone loop.
bool waitUntilReady(const media::AssetWriterInput& input, const media::AssetWriter&) {
    return input.waitUntilReadyForMoreMediaData();
}

} // namespace

gfx::AffineTransform TurnedRecording::transform(int width, int height) const {
    // Turns by quarterTurns * 90 degrees; the sine and cosine of those angles carry small floating
    // errors, which the rounding below clears to exact 0, 1 or -1.
    gfx::AffineTransform turn =
        gfx::AffineTransform::makeRotation(quarterTurns * std::numbers::pi / 2);
    // Exact, as files store them.
    turn = {std::round(turn.a), std::round(turn.b), std::round(turn.c), std::round(turn.d), 0, 0};
    // anchored is given the stored width and height to supply the offset; without it the
    // translation stays zero.
    return withOffset ? turn.anchored({double(width), double(height)}) : turn;
}

// Built once on first use and returned by reference, so every caller sees the same six entries.
const std::vector<TurnedRecording>& turnedRecordings() {
    static const std::vector<TurnedRecording> all = {
        {"quarter turn without offset", 1, false},
        {"quarter turn with offset", 1, true},
        {"half turn without offset", 2, false},
        {"half turn with offset", 2, true},
        {"three-quarter turn without offset", 3, false},
        {"three-quarter turn with offset", 3, true},
    };
    return all;
}

// The index is ignored, so every frame looks the same. Writes four bytes per pixel and so expects
// a BGRA buffer; 235 is the bright level, 20 the dark one, and alpha is opaque.
void drawWhiteTopLeftQuarter(media::PixelBuffer& picture, int) {
    int w = picture.width(), h = picture.height();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = picture.planeData(0) + size_t(y) * picture.bytesPerRow(0);
        for (int x = 0; x < w; ++x) {
            uint8_t v = x < w / 2 && y < h / 2 ? 235 : 20;
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = v;
            row[4 * x + 3] = 255;
        }
    }
}

// With count 3, step 1, timescale 30 and start 0, this gives 0/30, 1/30 and 2/30 of a second.
std::vector<media::Time> regularTimes(int count, int64_t step, int32_t timescale, int64_t start) {
    std::vector<media::Time> times;
    for (int i = 0; i < count; ++i)
        times.push_back(media::Time::make(start + step * i, timescale));
    return times;
}

void drawFrameIndex(media::PixelBuffer& picture, int index) {
    // Keeps the low 11 bits and stores their parity in bit 11. Index 7 has three ones, so it
    // becomes 7 | 2048 = 2055; index 5 has two ones and stays 5.
    int word = index & 0x7ff;
    int parity = __builtin_popcount(unsigned(word)) & 1;
    word |= parity << 11;
    int w = picture.width(), h = picture.height();
    // Bi-planar pictures carry the pattern in the luma plane, one byte per pixel; the other branch
    // writes four-byte pixels.
    if (media::isBiPlanar(picture.pixelFormat())) {
        for (int y = 0; y < h; ++y) {
            uint8_t* row = picture.planeData(0) + size_t(y) * picture.bytesPerRow(0);
            for (int x = 0; x < w; ++x) {
                // Maps the pixel to its grid block in row-major order: in a 160x90 picture, pixel
                // (50, 40) lies in row 40 * 3 / 90 = 1 and column 50 * 4 / 160 = 1, so it shows
                // bit 5.
                int bit = (y * Rows / h) * Columns + x * Columns / w;
                row[x] = (word >> bit) & 1 ? 235 : 20;
            }
        }
        // The chroma plane interleaves two bytes per sample, and 128 is the neutral value, which
        // leaves the pattern grey.
        for (int y = 0; y < picture.planeHeight(1); ++y)
            std::memset(picture.planeData(1) + size_t(y) * picture.bytesPerRow(1), 128,
                        size_t(picture.planeWidth(1)) * 2);
    } else {
        for (int y = 0; y < h; ++y) {
            uint8_t* row = picture.planeData(0) + size_t(y) * picture.bytesPerRow(0);
            for (int x = 0; x < w; ++x) {
                int bit = (y * Rows / h) * Columns + x * Columns / w;
                uint8_t v = (word >> bit) & 1 ? 235 : 20;
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = v;
                row[4 * x + 3] = 255;
            }
        }
    }
}

int readFrameIndex(const gfx::Image& picture) {
    // Copies four bytes per pixel, row by row, into a BGRA buffer so the buffer overload does the
    // decoding; each side advances by its own row length.
    auto buffer = media::PixelBuffer::make(picture.pixelWidth(), picture.pixelHeight(),
                                           media::PixelFormat::BGRA);
    for (int y = 0; y < picture.pixelHeight(); ++y)
        std::memcpy(buffer->planeData(0) + y * buffer->bytesPerRow(0),
                    picture.nativeData() + y * picture.nativeBytesPerRow(),
                    size_t(picture.pixelWidth()) * 4);
    return readFrameIndex(*buffer);
}

int readFrameIndex(const media::PixelBuffer& picture) {
    int w = picture.width(), h = picture.height();
    int word = 0;
    // Averages one block per bit and rebuilds the word in the order drawFrameIndex lays out the
    // bits.
    for (int bit = 0; bit < Bits; ++bit) {
        int column = bit % Columns, row = bit / Columns;
        int x0 = column * w / Columns, x1 = (column + 1) * w / Columns;
        int y0 = row * h / Rows, y1 = (row + 1) * h / Rows;
        // The inner half of the block: edges blur under compression.
        int mx = (x1 - x0) / 4, my = (y1 - y0) / 4;
        long sum = 0, count = 0;
        // For a 160x90 picture each block is 40x30, so mx is 10 and my is 7, and the average
        // covers a 20 by 16 core.
        for (int y = y0 + my; y < y1 - my; ++y) {
            const uint8_t* line = picture.planeData(0) + size_t(y) * picture.bytesPerRow(0);
            for (int x = x0 + mx; x < x1 - mx; ++x) {
                // Bi-planar pictures are read from luma; BGRA pictures are read from the green
                // byte, which drawFrameIndex sets like the other two colour bytes.
                sum += media::isBiPlanar(picture.pixelFormat()) ? line[x] : line[4 * x + 1];
                ++count;
            }
        }
        // A block with no sampled pixels averages 0 and reads as a dark bit.
        long average = count ? sum / count : 0;
        // Averages from 89 to 167 are too close to mid-grey to call either way, so the whole frame
        // reads as showing no index.
        if (std::abs(average - 128) < 40)
            return -1;
        if (average > 128)
            word |= 1 << bit;
    }
    int index = word & 0x7ff;
    // A parity mismatch means some block was misread, and it is reported as -1 rather than as a
    // wrong index.
    if ((__builtin_popcount(unsigned(index)) & 1) != (word >> 11))
        return -1;
    return index;
}

std::optional<std::string> writeVideo(const foundation::Url& url, const VideoFixture& fixture) {
    if (fixture.frameTimes.empty())
        return "A fixture needs frames.";
    auto made = media::AssetWriter::make(url, fixture.fileType);
    if (!made)
        return made.error().description();
    auto writer = made.value();
    media::VideoOutputSettings settings;
    settings.width = fixture.width;
    settings.height = fixture.height;
    settings.averageBitRate = fixture.bitRate;
    settings.maxKeyFrameInterval = fixture.keyFrameInterval;
    // Without drawFrame, frames are drawn straight into this coded format; nv12Format is asked for
    // full range when videoRange is false.
    const media::PixelFormat coded = media::nv12Format(!fixture.videoRange);
    settings.pixelFormat = coded;
    std::vector<std::shared_ptr<media::AssetWriterInputPixelBufferAdaptor>> adaptors;
    // With the extra track there are two inputs; input 0 is the extra one and is added before the
    // main track.
    int trackCount = fixture.extraVideoTrackFirst ? 2 : 1;
    for (int t = 0; t < trackCount; ++t) {
        auto input = media::AssetWriterInput::makeVideo(settings);
        // Both inputs get the same transform, which is identity when the fixture has none.
        input->setTransform(fixture.transform.value_or(gfx::AffineTransform::identity()));
        input->setExpectsMediaDataInRealTime(false);
        if (!writer->canAddInput(input))
            return "The writer refused a video input.";
        writer->addInput(input);
        adaptors.push_back(media::AssetWriterInputPixelBufferAdaptor::make(input));
    }
    std::shared_ptr<media::AssetWriterInput> tone;
    if (fixture.withTone) {
        media::AudioOutputSettings audio;
        audio.sampleRate = 44100;
        audio.channelCount = 1;
        tone = media::AssetWriterInput::makeAudio(audio);
        writer->addInput(tone);
    }
    if (!writer->startWriting())
        return writer->error() ? writer->error()->description() : "The writer did not start.";
    // The session starts at the first frame time, so the file's timeline begins there rather than
    // at zero.
    writer->startSession(fixture.frameTimes.front());
    for (size_t i = 0; i < fixture.frameTimes.size(); ++i) {
        for (int t = 0; t < trackCount; ++t) {
            bool extra = fixture.extraVideoTrackFirst && t == 0;
            auto picture =
                media::PixelBuffer::make(fixture.width, fixture.height,
                                         fixture.drawFrame ? media::PixelFormat::BGRA : coded);
            if (fixture.drawFrame)
                fixture.drawFrame(*picture, int(i));
            else
                drawFrameIndex(*picture, int(i) + (extra ? 1000 : 0));
            auto& adaptor = adaptors[t];
            if (!waitUntilReady(*adaptor->assetWriterInput(), *writer))
                break;
            adaptor->appendPixelBuffer(picture, fixture.frameTimes[i]);
        }
    }
    if (tone) {
        // The tone runs 0.1 s past the last frame time: with frames ending at 1 s, it runs up to
        // sample 48510 at 44100 Hz.
        media::Time end = fixture.frameTimes.back() + media::Time::make(1, 10);
        int64_t total = end.convertScale(44100).value;
        int64_t first = fixture.frameTimes.front().convertScale(44100).value;
        // Chunks of 4410 samples, a tenth of a second each; the last chunk is cut short so it ends
        // exactly at total.
        for (int64_t at = first; at < total; at += 4410) {
            int count = int(std::min<int64_t>(4410, total - at));
            std::vector<uint8_t> bytes(size_t(count) * sizeof(float));
            auto* samples = reinterpret_cast<float*>(bytes.data());
            for (int k = 0; k < count; ++k)
                samples[k] =
                    0.5f * float(std::sin(2 * M_PI * fixture.toneHertz * double(at + k) / 44100.0));
            media::PcmLayout format{44100, 1, media::SampleFormat::Float32, true};
            if (!waitUntilReady(*tone, *writer))
                break;
            std::vector<std::vector<uint8_t>> planes;
            planes.push_back(std::move(bytes));
            tone->appendSampleBuffer(media::SampleBuffer::makeAudio(
                format, std::move(planes), count, media::Time::make(at, 44100)));
        }
    }
    // Every input, the tone included, is marked finished before the file is finished.
    for (const auto& input : writer->inputs())
        input->markAsFinished();
    std::promise<void> finished;
    // finishWriting reports through a callback, and the promise turns that into a blocking wait.
    // The reference capture stays valid because the wait keeps finished alive until it is set, and
    // the status check below then sees the final state.
    writer->finishWriting([&finished] { finished.set_value(); });
    finished.get_future().wait();
    if (writer->status() != media::AssetWriter::Status::Completed)
        return writer->error() ? writer->error()->description() : "The writer did not complete.";
    return std::nullopt;
}

std::vector<DecodedFrame> readFrames(const foundation::Url& url,
                                     std::optional<int> videoTrackIndex) {
    std::vector<DecodedFrame> frames;
    auto asset = media::Asset::make(url);
    auto tracks = asset->tracks(media::MediaType::Video);
    if (tracks.empty())
        return frames;
    // Defaults to the last video track; an index outside the track list gives an empty result.
    int chosen = videoTrackIndex.value_or(int(tracks.size()) - 1);
    if (chosen < 0 || size_t(chosen) >= tracks.size())
        return frames;
    auto reader = media::AssetReader::make(asset);
    if (!reader)
        return frames;
    auto output =
        media::AssetReaderTrackOutput::make(tracks[chosen], media::ReaderOutputSettings{});
    reader.value()->addOutput(output);
    if (!reader.value()->startReading())
        return frames;
    while (auto sample = output->copyNextSampleBuffer())
        frames.push_back({readFrameIndex(*sample->imageBuffer()), sample->presentationTimeStamp()});
    return frames;
}

std::vector<std::vector<uint8_t>> videoSamples(const foundation::Url& url) {
    std::vector<std::vector<uint8_t>> samples;
    auto asset = media::Asset::make(url);
    auto tracks = asset->tracks(media::MediaType::Video);
    auto reader = media::AssetReader::make(asset);
    if (tracks.empty() || !reader)
        return samples;
    // No output settings are given, so samples come out as stored rather than decoded, in the
    // order the reader yields them.
    auto output = media::AssetReaderTrackOutput::make(tracks.back(), std::nullopt);
    reader.value()->addOutput(output);
    if (!reader.value()->startReading())
        return samples;
    while (auto sample = output->copyNextSampleBuffer())
        samples.push_back(sample->data());
    return samples;
}

std::string majorBrand(const foundation::Url& url) {
    std::ifstream file(url.path(), std::ios::binary);
    char header[12] = {};
    // The file opens with a four-byte box size and the type "ftyp", then the four-byte major brand
    // at offset 8; a shorter file or any other type gives an empty string.
    if (!file.read(header, sizeof header) || std::memcmp(header + 4, "ftyp", 4) != 0)
        return {};
    return std::string(header + 8, 4);
}

namespace {

// What `read` finds in the file's first video stream; none when the file or
// its video cannot be read.
template <class T>
std::optional<T>
fromFirstVideoStream(const foundation::Url& url,
                     const std::function<std::optional<T>(const AVStream&)>& read) {
    // The unique_ptr takes over only after a successful open, and it closes the input on every
    // later return.
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, url.path().c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        raw, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    // av_find_best_stream chooses the video stream; a negative result means there is none.
    int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    return read(*input->streams[index]);
}

} // namespace

std::optional<ColorTags> videoColorTags(const foundation::Url& url) {
    return fromFirstVideoStream<ColorTags>(url, [](const AVStream& stream) {
        const AVCodecParameters& p = *stream.codecpar;
        // FFmpeg gives null for values it has no name for, and those become "unknown".
        auto named = [](const char* name) { return std::string(name ? name : "unknown"); };
        return ColorTags{named(av_color_primaries_name(p.color_primaries)),
                         named(av_color_transfer_name(p.color_trc)),
                         named(av_color_space_name(p.color_space)),
                         named(av_color_range_name(p.color_range))};
    });
}

std::optional<std::array<int32_t, 9>> storedDisplayMatrix(const foundation::Url& url) {
    using Matrix = std::array<int32_t, 9>;
    return fromFirstVideoStream<Matrix>(url, [](const AVStream& stream) -> std::optional<Matrix> {
        size_t size = 0;
        const uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        // Side data shorter than nine 32-bit values is treated as absent.
        if (!data || size < sizeof(Matrix))
            return std::nullopt;
        Matrix matrix;
        // Copying into the array avoids reading int32 values through a pointer with unknown
        // alignment.
        std::memcpy(matrix.data(), data, sizeof matrix);
        return matrix;
    });
}

bool writeGreyStill(const foundation::Url& url, int width, int height) {
    // A 0.04 s colour source at 25 frames a second yields exactly one frame, and -frames:v 1 caps
    // the output at that.
    std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=gray:s=" +
        std::to_string(width) + "x" + std::to_string(height) +
        ":d=0.04:r=25 -frames:v 1 -c:v mjpeg -pix_fmt yuvj420p -f avi \"" + url.path() + "\"";
    return std::system(command.c_str()) == 0;
}

bool writeToolClip(const foundation::Url& url, const ToolClip& clip) {
    std::string seconds = std::to_string(clip.seconds);
    std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=s=160x90:d=" +
        seconds + ":r=30 -f lavfi -i sine=f=440:r=48000:d=" + seconds + " -ac " +
        std::to_string(clip.channels) + " -c:v libx264 -pix_fmt yuv420p -c:a " + clip.audioCodec +
        " -shortest -output_ts_offset " + std::to_string(clip.startSeconds) +
        " -muxdelay 0 -muxpreload 0 -f " + clip.container + " \"" + url.path() + "\"";
    return std::system(command.c_str()) == 0;
}

ToolClip SoundtrackKind::clip() const {
    // Only the codec and channel count come from the kind; length, container and start keep
    // ToolClip's defaults of 1 s, mp4 and 0.
    ToolClip made;
    made.audioCodec = codec;
    made.channels = channels;
    return made;
}

const std::vector<SoundtrackKind>& cameraSoundtracks() {
    static const std::vector<SoundtrackKind> all{
        {"Ac3Stereo", "ac3", 2},
        {"Eac3Stereo", "eac3", 2},
        {"Ac3FivePointOne", "ac3", 6},
        {"AacFivePointOne", "aac", 6},
    };
    return all;
}

// Lets parameterised tests show each kind by its name.
void PrintTo(const SoundtrackKind& kind, std::ostream* out) {
    *out << kind.name;
}

bool writeClipWithChannelChange(const foundation::Url& url, int first, int then) {
    // AC-3 frames each say their own layout: two encoded halves, one after
    // the other, make one stream that changes.
    const std::string halves = url.path() + ".halves.ac3";
    std::string command;
    // Each half is 0.5 s of tone encoded on its own and appended to the halves file. The steps are
    // joined with &&, so a failure stops the rest and makes the whole command fail.
    for (int channels : {first, then}) {
        std::string half = url.path() + ".half" + std::to_string(channels) + ".ac3";
        command += "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                   "sine=f=440:r=48000:d=0.5 -ac " +
                   std::to_string(channels) + " -c:a ac3 \"" + half + "\" && cat \"" + half +
                   "\" >> \"" + halves + "\" && rm \"" + half + "\" && ";
    }
    // The audio is copied into the MP4 without re-encoding, so the channel change inside the AC-3
    // stream survives.
    command += "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
               "testsrc=s=160x90:d=1:r=30 -i \"" +
               halves + "\" -c:v libx264 -pix_fmt yuv420p -c:a copy -shortest -f mp4 \"" +
               url.path() + "\"";
    // The halves file is appended to, so any leftover from an earlier run is removed first; it is
    // removed again afterwards whether or not the command worked.
    std::filesystem::remove(halves);
    bool made = std::system(command.c_str()) == 0;
    std::filesystem::remove(halves);
    return made;
}

bool writeClipInUnknownFormats(const foundation::Url& url, bool unknownPicture, bool unknownSound) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                          "testsrc=s=160x90:d=1:r=10 -f lavfi -i sine=f=440:d=1 -c:v mjpeg "
                          "-c:a pcm_s16le -shortest -f avi \"" +
                          url.path() + "\"";
    if (std::system(command.c_str()) != 0)
        return false;
    // The file is read whole, patched in memory and written back over itself.
    std::string bytes;
    {
        std::ifstream in(url.path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The picture's codec is named in its stream header and its format.
    for (size_t at = 0; unknownPicture && (at = bytes.find("MJPG", at)) != std::string::npos;)
        bytes.replace(at, 4, "QQQQ");
    // The sound's format tag opens the format chunk after its stream header.
    size_t sound = bytes.find("auds");
    // The search for "strf" starts at the audio stream header, so the video's own format chunk is
    // skipped.
    size_t format = sound == std::string::npos ? sound : bytes.find("strf", sound);
    if (unknownSound) {
        // A missing chunk, or a file too short for the two tag bytes, fails only when the sound is
        // to be changed.
        if (format == std::string::npos || format + 10 > bytes.size())
            return false;
        // After the 4-byte chunk id and the 4-byte size comes the two-byte little-endian format
        // tag; two 'Q' bytes make it 0x5151.
        bytes[format + 8] = 'Q';
        bytes[format + 9] = 'Q';
    }
    std::ofstream(url.path(), std::ios::binary) << bytes;
    return true;
}

foundation::Url scratchFolder(const std::string& name) {
    // One sandbox for the whole program, created on the first call.
    static const TestSandbox sandbox;
    auto folder = std::filesystem::path(sandbox.path()) / name;
    // Removing the folder first means a second call with the same name starts empty.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return foundation::Url::fileUrl(folder.string() + "/", true);
}

} // namespace lumora::testing
