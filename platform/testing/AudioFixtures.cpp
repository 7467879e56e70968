/*
 * Builds test sounds and writes them as float WAV, undecodable WAV, M4A or raw bytes, then reads
 * files back for checks. The checks cover decoded samples, frames read through a mono 16-bit
 * conversion, packets and codec via libavformat, top-level boxes, AIFF headers and RMS levels. The
 * WAV writers build the whole file in memory and hand it to writeBytes. The libavformat readers
 * share openForTest to pick the audio stream, and the raw parsers load the entire file into a
 * string and walk its big-endian headers.
 */
#include "testing/AudioFixtures.h"

#include "media/AudioFile.h"
#include "media/ExtAudioFile.h"
#include "media/PcmBuffer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace lumora::testing {

Channels makeSound(int channelCount, int frameCount, const std::function<float(int, int)>& f) {
    // Every channel is sized to frameCount and filled channel by channel, so f is called
    // channelCount × frameCount times.
    Channels channels(channelCount, std::vector<float>(frameCount));
    for (int c = 0; c < channelCount; ++c)
        for (int k = 0; k < frameCount; ++k)
            channels[c][k] = f(c, k);
    return channels;
}

Channels makeTone(int channelCount, int sampleRate, double seconds, double hertz,
                  double amplitude) {
    // The frame count is rounded: 0.25 s at 48000 Hz gives 12000 frames. The lambda ignores the
    // channel, so every channel carries the same sine.
    int frames = static_cast<int>(std::lround(seconds * sampleRate));
    return makeSound(channelCount, frames, [&](int, int k) {
        return static_cast<float>(amplitude * std::sin(2 * M_PI * hertz * k / sampleRate));
    });
}

namespace {

// Little-endian, least significant byte first: 16 becomes the bytes 10 00 00 00.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

} // namespace

bool writeWav(const foundation::Url& url, int sampleRate, const Channels& channels) {
    // With no channels there is nothing to size the file from, so nothing is written.
    if (channels.empty())
        return false;
    uint32_t channelCount = static_cast<uint32_t>(channels.size());
    // Channel 0 sets the frame count, so every other channel must hold at least that many samples.
    uint32_t frames = static_cast<uint32_t>(channels[0].size());
    // Each 32-bit float sample takes four bytes: 2 channels of 1000 frames give 8000 data bytes
    // and a RIFF size of 8036, which counts everything after the first eight bytes of the 44-byte
    // header.
    uint32_t dataSize = frames * channelCount * 4;
    std::string out;
    out += "RIFF";
    put32(out, 36 + dataSize);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 3); // IEEE float
    put16(out, static_cast<uint16_t>(channelCount));
    put32(out, static_cast<uint32_t>(sampleRate));
    // Byte rate and block align follow from 4-byte samples: 48000 Hz stereo gives 384000 bytes per
    // second and 8 bytes per frame.
    put32(out, static_cast<uint32_t>(sampleRate) * channelCount * 4);
    put16(out, static_cast<uint16_t>(channelCount * 4));
    put16(out, 32);
    out += "data";
    put32(out, dataSize);
    // Samples are interleaved frame by frame, and each float's bit pattern is copied unchanged.
    for (uint32_t k = 0; k < frames; ++k) {
        for (uint32_t c = 0; c < channelCount; ++c) {
            uint32_t bits;
            std::memcpy(&bits, &channels[c][k], 4);
            put32(out, bits);
        }
    }
    return writeBytes(url, out);
}

bool writeUndecodableWav(const foundation::Url& url, int sampleRate, double seconds) {
    // Mono 16-bit: 0.5 s at 8000 Hz gives 4000 frames and 8000 data bytes, all filled with one
    // repeated byte.
    uint32_t dataSize = static_cast<uint32_t>(std::lround(seconds * sampleRate)) * 2;
    std::string out;
    out += "RIFF";
    put32(out, 36 + dataSize);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 0x1234); // a format tag no codec claims
    put16(out, 1);
    put32(out, static_cast<uint32_t>(sampleRate));
    put32(out, static_cast<uint32_t>(sampleRate) * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataSize);
    out.append(dataSize, '\x11');
    return writeBytes(url, out);
}

bool writeM4a(const foundation::Url& url, int sampleRate, const Channels& channels) {
    media::AudioSettings settings;
    settings.numberOfChannels = static_cast<uint32_t>(channels.size());
    settings.sampleRate = sampleRate;
    auto file = media::AudioFile::openForWriting(url, settings);
    if (!file)
        return false;
    // One buffer holds the whole sound, so the file is written in a single write call.
    auto buffer = media::PcmBuffer::make(file.value()->processingFormat(),
                                         static_cast<uint32_t>(channels[0].size()));
    if (!buffer)
        return false;
    for (size_t c = 0; c < channels.size(); ++c)
        std::copy(channels[c].begin(), channels[c].end(),
                  buffer->floatChannelData(static_cast<uint32_t>(c)));
    buffer->setFrameLength(static_cast<uint32_t>(channels[0].size()));
    if (!file.value()->write(*buffer))
        return false;
    // The result of close decides success, so an encoder that fails only while finishing still
    // reports false.
    return file.value()->close().ok();
}

bool writeBytes(const foundation::Url& url, const std::string& bytes) {
    std::ofstream out(url.path(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Returns false when the file could not be opened or written, for example when its folder does
    // not exist.
    return static_cast<bool>(out);
}

bool truncateCopy(const foundation::Url& from, const foundation::Url& to, size_t keep) {
    std::ifstream in(from.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A keep larger than the file copies the file whole.
    bytes.resize(std::min(bytes.size(), keep));
    return writeBytes(to, bytes);
}

std::optional<DecodedAudio> decodeAudio(const foundation::Url& url) {
    auto file = media::AudioFile::openForReading(url);
    if (!file)
        return std::nullopt;
    auto& f = *file.value();
    // The buffer is sized to the file's full length, so one read decodes everything.
    auto buffer = media::PcmBuffer::make(f.processingFormat(), static_cast<uint32_t>(f.length()));
    if (!buffer || !f.read(*buffer))
        return std::nullopt;
    DecodedAudio decoded;
    decoded.sampleRate = f.processingFormat().sampleRate;
    for (uint32_t c = 0; c < f.processingFormat().channelCount; ++c)
        decoded.channels.emplace_back(buffer->floatChannelData(c),
                                      buffer->floatChannelData(c) + buffer->frameLength());
    return decoded;
}

namespace {

struct InputCloser {
    // The pointer is copied because avformat_close_input takes an address and nulls it.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

// Test files are our own, so a plain open will do here.
std::unique_ptr<AVFormatContext, InputCloser> openForTest(const foundation::Url& url, int& audio) {
    AVFormatContext* raw = nullptr;
    audio = -1;
    if (avformat_open_input(&raw, url.path().c_str(), nullptr, nullptr) < 0)
        return nullptr;
    std::unique_ptr<AVFormatContext, InputCloser> context(raw);
    // On this failure, and the one above, the deleter closes whatever was opened when the function
    // returns.
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return nullptr;
    // The loop below then takes the first audio-type stream instead. When there is none, audio
    // keeps this negative result, which callers treat as having no track.
    audio = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audio = static_cast<int>(i);
            break;
        }
    }
    return context;
}

} // namespace

int64_t framesReadAsMono16(const foundation::Url& url) {
    auto file = media::ExtAudioFile::openUrl(url);
    if (!file)
        return -1;
    const media::AudioStreamDescription mono16{
        44100.0, media::AudioStreamDescription::formatLinearPcm, 6, 2, 1, 2, 1, 16, 0};
    if (!file.value()->setClientDataFormat(mono16))
        return -1;
    std::vector<uint8_t> block(8192);
    int64_t total = 0;
    for (;;) {
        media::AudioBufferList list{
            {media::AudioBuffer{1, static_cast<uint32_t>(block.size()), block.data()}}};
        // The 8192-byte block holds 4096 two-byte mono frames, and read lowers frames to the
        // number it delivered.
        uint32_t frames = static_cast<uint32_t>(block.size() / 2);
        if (!file.value()->read(frames, list))
            return -1;
        // Zero frames marks the end of the file.
        if (frames == 0)
            return total;
        total += frames;
    }
}

std::vector<std::string> audioPackets(const foundation::Url& url) {
    std::vector<std::string> packets;
    int audio = -1;
    auto context = openForTest(url, audio);
    if (!context || audio < 0)
        return packets;
    AVPacket* packet = av_packet_alloc();
    // Each packet is unreferenced after its payload is copied, so one packet object is reused for
    // the whole read.
    while (av_read_frame(context.get(), packet) >= 0) {
        if (packet->stream_index == audio)
            packets.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return packets;
}

std::string audioCodecName(const foundation::Url& url) {
    int audio = -1;
    auto context = openForTest(url, audio);
    if (!context || audio < 0)
        return {};
    return avcodec_get_name(context->streams[audio]->codecpar->codec_id);
}

std::vector<std::string> topLevelBoxes(const foundation::Url& url) {
    std::vector<std::string> boxes;
    std::ifstream in(url.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        // The first four bytes are the big-endian box size, which includes the eight-byte header.
        uint64_t size = (uint64_t(uint8_t(bytes[at])) << 24) |
                        (uint64_t(uint8_t(bytes[at + 1])) << 16) |
                        (uint64_t(uint8_t(bytes[at + 2])) << 8) | uint64_t(uint8_t(bytes[at + 3]));
        boxes.push_back(bytes.substr(at + 4, 4));
        // Size 1 means a 64-bit size follows the type. Without room for it, the size stays 1 and
        // the walk stops below.
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 0; i < 8; ++i)
                size = (size << 8) | uint8_t(bytes[at + 8 + i]);
        }
        // Sizes under 8, including 0 for a box that runs to the end of the file, stop the walk.
        if (size < 8)
            break;
        at += size;
    }
    return boxes;
}

namespace {

uint32_t be32(const std::string& s, size_t at) {
    // Big-endian: the bytes 00 00 AC 44 give 44100.
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}
int be16(const std::string& s, size_t at) {
    // Read as signed 16-bit, so the bytes FF FF give −1.
    return int16_t((uint16_t(uint8_t(s[at])) << 8) | uint8_t(s[at + 1]));
}

} // namespace

std::optional<AiffHeader> readAiff(const foundation::Url& url) {
    std::ifstream in(url.path(), std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (s.size() < 12 || s.compare(0, 4, "FORM") != 0)
        return std::nullopt;
    AiffHeader h;
    // Bytes 4 to 7 hold the FORM size, which is not checked; the walk below uses each chunk's own
    // size.
    h.formType = s.substr(8, 4);
    bool common = false;
    for (size_t at = 12; at + 8 <= s.size();) {
        std::string id = s.substr(at, 4);
        uint32_t size = be32(s, at + 4);
        if (id == "COMM" && at + 26 <= s.size()) {
            common = true;
            h.channels = be16(s, at + 8);
            // After the chunk header, COMM holds the channel count (16 bits), the frame count (32
            // bits), the sample size (16 bits), then the 80-bit sample rate.
            h.frames = be32(s, at + 10);
            h.bitsPerSample = be16(s, at + 14);
            // The rate is an 80-bit extended float: an exponent biased by 16383 and a 64-bit
            // mantissa whose top bit is the integer bit. Example: an exponent field of 0x400E
            // gives 15, and a mantissa of AC 44 followed by six zero bytes gives mantissa ×
            // 2^(15−63) = 44100.
            int exponent = (be16(s, at + 16) & 0x7FFF) - 16383;
            uint64_t mantissa = (uint64_t(be32(s, at + 18)) << 32) | be32(s, at + 22);
            h.sampleRate = std::ldexp(double(mantissa), exponent - 63);
        } else if (id == "SSND" && at + 16 <= s.size()) {
            // The chunk size counts the 4-byte offset and 4-byte block-size fields before the
            // samples, hence the 8 subtracted.
            h.soundBytes = size - 8;
            // Samples begin after those two fields plus the stored offset; substr stops at the end
            // of the string if the file is short.
            size_t start = at + 16 + be32(s, at + 8);
            if (start <= s.size())
                h.sound = s.substr(start, h.soundBytes);
        }
        // An odd-sized chunk is followed by one pad byte, so a 3-byte chunk advances by 8 + 3 + 1
        // bytes.
        at += 8 + size + (size & 1);
    }
    if (!common)
        return std::nullopt;
    return h;
}

std::vector<double> windowLevels(const std::vector<float>& samples, size_t window) {
    std::vector<double> levels;
    // A trailing partial window is dropped: 10 samples in windows of 4 give 2 levels.
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        double sum = 0;
        for (size_t k = start; k < start + window; ++k)
            sum += double(samples[k]) * samples[k];
        // Constant samples of 0.5 give a level of 0.5.
        levels.push_back(std::sqrt(sum / window));
    }
    return levels;
}

} // namespace lumora::testing
