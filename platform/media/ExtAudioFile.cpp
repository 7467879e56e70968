/*
 * Wraps audio decoding and AIFF writing behind one file object. openUrl builds a Reader around an
 * AudioDecoder and starts it producing interleaved float at the file's own rate and channel count,
 * while createWithUrl builds a Writer that streams big-endian 16-bit PCM into an AIFF container.
 * fileFormat_ records what the file holds and clientFormat_ records what callers exchange through
 * read and write. setClientDataFormat may retarget the decoder, but when writing it must equal the
 * file format. dispose, which the destructor also runs, releases the reader, or finishes and
 * commits the writer's container.
 */
#include "media/ExtAudioFile.h"

#include "media/AudioDecoder.h"
#include "media/AudioError.h"
#include "media/ContainerFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace lumora::media {

using foundation::Error;
using foundation::Result;
using Flags = AudioStreamDescription;

// Holds the decoder that read pulls converted frames from.
struct ExtAudioFile::Reader {
    std::unique_ptr<AudioDecoder> decoder;
};

// framesWritten counts the frames already sent and sets each packet's timestamp. done marks that
// the trailer has been attempted, so the file is finished at most once.
struct ExtAudioFile::Writer {
    ContainerFile output;
    AVStream* stream = nullptr;
    int64_t framesWritten = 0;
    bool done = false;
};

namespace {

bool isLinearPcm(const AudioStreamDescription& f) {
    return f.formatId == AudioStreamDescription::formatLinearPcm;
}

// Accepts only interleaved signed 16-bit PCM with one frame per packet and consistent byte counts,
// so stereo needs bytesPerFrame and bytesPerPacket of 4. Endianness is not checked here; callers
// test flagIsBigEndian themselves.
bool isInt16Interleaved(const AudioStreamDescription& f) {
    return isLinearPcm(f) && f.bitsPerChannel == 16 &&
           (f.formatFlags & Flags::flagIsSignedInteger) && !(f.formatFlags & Flags::flagIsFloat) &&
           !(f.formatFlags & Flags::flagIsNonInterleaved) && f.channelsPerFrame > 0 &&
           f.bytesPerFrame == 2 * f.channelsPerFrame && f.framesPerPacket == 1 &&
           f.bytesPerPacket == f.bytesPerFrame;
}

// The float counterpart rejects the big-endian flag, so only native little-endian float passes.
bool isFloat32Interleaved(const AudioStreamDescription& f) {
    return isLinearPcm(f) && f.bitsPerChannel == 32 && (f.formatFlags & Flags::flagIsFloat) &&
           !(f.formatFlags & Flags::flagIsBigEndian) &&
           !(f.formatFlags & Flags::flagIsNonInterleaved) && f.channelsPerFrame > 0 &&
           f.bytesPerFrame == 4 * f.channelsPerFrame && f.framesPerPacket == 1 &&
           f.bytesPerPacket == f.bytesPerFrame;
}

// Rates are later cast to int, so only whole numbers between 1000 and 768000 pass; 44100.5 is
// refused.
bool usableRate(double rate) {
    return rate >= 1000 && rate <= 768000 && rate == std::floor(rate);
}

// For 48000 Hz stereo this gives 8 bytes per frame and per packet, one frame per packet and 32
// bits per channel.
AudioStreamDescription float32Format(double rate, uint32_t channels) {
    return AudioStreamDescription{rate,
                                  AudioStreamDescription::formatLinearPcm,
                                  Flags::flagIsFloat | Flags::flagIsPacked,
                                  4 * channels,
                                  1,
                                  4 * channels,
                                  channels,
                                  32,
                                  0};
}

// What the file itself holds, as far as the description can say it.
AudioStreamDescription describeStream(const AVCodecParameters* p) {
    // Fields that no branch below sets keep their default values.
    AudioStreamDescription d;
    d.sampleRate = p->sample_rate;
    d.channelsPerFrame = static_cast<uint32_t>(p->ch_layout.nb_channels);
    // A positive width only comes back for codecs with a fixed sample size; those are described as
    // packed linear PCM, so 24-bit stereo gives bytesPerFrame 6.
    int bits = av_get_bits_per_sample(p->codec_id);
    if (bits > 0) {
        d.formatId = AudioStreamDescription::formatLinearPcm;
        d.bitsPerChannel = static_cast<uint32_t>(bits);
        d.framesPerPacket = 1;
        d.bytesPerFrame = d.channelsPerFrame * static_cast<uint32_t>(bits / 8);
        d.bytesPerPacket = d.bytesPerFrame;
        switch (p->codec_id) {
        case AV_CODEC_ID_PCM_S16BE:
        case AV_CODEC_ID_PCM_S24BE:
        case AV_CODEC_ID_PCM_S32BE:
            d.formatFlags =
                Flags::flagIsBigEndian | Flags::flagIsSignedInteger | Flags::flagIsPacked;
            break;
        case AV_CODEC_ID_PCM_F32BE:
        case AV_CODEC_ID_PCM_F64BE:
            d.formatFlags = Flags::flagIsBigEndian | Flags::flagIsFloat | Flags::flagIsPacked;
            break;
        case AV_CODEC_ID_PCM_F32LE:
        case AV_CODEC_ID_PCM_F64LE:
            d.formatFlags = Flags::flagIsFloat | Flags::flagIsPacked;
            break;
        // Any other fixed-width codec is marked as signed integer with no endian flag.
        default:
            d.formatFlags = Flags::flagIsSignedInteger | Flags::flagIsPacked;
        }
    } else if (p->codec_id == AV_CODEC_ID_AAC) {
        d.formatId = 0x61616320; // 'aac '
        d.framesPerPacket = 1024;
    } else if (p->codec_id == AV_CODEC_ID_MP3) {
        d.formatId = 0x2E6D7033; // '.mp3'
        d.framesPerPacket = 1152;
    }
    return d;
}

} // namespace

// The result of dispose is discarded here, so a failed trailer or commit is only reported when
// dispose is called directly.
ExtAudioFile::~ExtAudioFile() {
    static_cast<void>(dispose());
}

Result<std::unique_ptr<ExtAudioFile>> ExtAudioFile::openUrl(const foundation::Url& url) {
    auto decoder = AudioDecoder::open(url);
    if (!decoder)
        return decoder.error();
    std::unique_ptr<ExtAudioFile> file(new ExtAudioFile());
    file->url_ = url;
    file->reader_ = std::make_unique<Reader>();
    file->reader_->decoder = std::move(decoder.value());
    AudioDecoder& d = *file->reader_->decoder;
    file->fileFormat_ = describeStream(d.codecParameters());
    // The decoder is asked for exactly the format stored in clientFormat_, so both agree from the
    // start. If setOutput fails, the partly built file is destroyed, which runs dispose.
    file->clientFormat_ = float32Format(d.sampleRate(), static_cast<uint32_t>(d.channelCount()));
    if (auto set = d.setOutput(AudioDecoder::SampleKind::FloatInterleaved, d.sampleRate(),
                               d.channelCount());
        !set)
        return set.error();
    return file;
}

Result<std::unique_ptr<ExtAudioFile>>
ExtAudioFile::createWithUrl(const foundation::Url& url, FileType type,
                            const AudioStreamDescription& fileFormat, bool eraseExisting) {
    if (type != FileType::Aiff)
        return audioError(AudioError::UnsupportedFileType, "Unsupported audio file type.");
    // The writer does no conversion, so the file format must already be big-endian 16-bit PCM with
    // at most 8 channels.
    if (!isInt16Interleaved(fileFormat) || !(fileFormat.formatFlags & Flags::flagIsBigEndian) ||
        !usableRate(fileFormat.sampleRate) || fileFormat.channelsPerFrame > 8)
        return audioError(AudioError::UnsupportedFileData,
                          "AIFF files are written as big-endian 16-bit linear PCM.");
    // If the existence check fails, the path is treated as absent and creation goes ahead.
    std::error_code ignored;
    if (!eraseExisting && std::filesystem::exists(url.path(), ignored))
        return audioError(AudioError::FileExists,
                          "The file " + url.lastPathComponent() + " already exists.");

    auto output = ContainerFile::create(url.path(), "aiff");
    if (!output)
        return output.error();
    auto writer = std::make_unique<Writer>();
    writer->output = std::move(output.value());
    writer->stream = avformat_new_stream(writer->output.get(), nullptr);
    if (!writer->stream)
        return audioError(AudioError::CreateMemory,
                          "Out of memory while creating " + url.lastPathComponent() + ".");
    AVCodecParameters* p = writer->stream->codecpar;
    p->codec_type = AVMEDIA_TYPE_AUDIO;
    p->codec_id = AV_CODEC_ID_PCM_S16BE;
    // usableRate has already guaranteed a whole number within int range, so this cast is exact.
    p->sample_rate = static_cast<int>(fileFormat.sampleRate);
    av_channel_layout_default(&p->ch_layout, static_cast<int>(fileFormat.channelsPerFrame));
    p->bits_per_coded_sample = 16;
    // For stereo this is 4 bytes per sample frame.
    p->block_align = static_cast<int>(fileFormat.bytesPerFrame);
    // With one tick per sample, a packet's pts equals the number of frames written before it.
    writer->stream->time_base = AVRational{1, p->sample_rate};
    int status = avformat_write_header(writer->output.get(), nullptr);
    if (status < 0)
        return audioError(AudioError::CreateStart, "The file " + url.lastPathComponent() +
                                                       " could not be started (" +
                                                       ffmpeg::errorText(status) + ").");

    std::unique_ptr<ExtAudioFile> file(new ExtAudioFile());
    file->url_ = url;
    file->fileFormat_ = fileFormat;
    // The client format starts equal to the file format, so write can copy bytes straight into
    // packets.
    file->clientFormat_ = fileFormat;
    file->writer_ = std::move(writer);
    return file;
}

Result<void> ExtAudioFile::setClientDataFormat(const AudioStreamDescription& format) {
    if (writer_) {
        // Written audio goes into the file as it comes: no converter on this side.
        if (!(format == fileFormat_))
            return audioError(AudioError::ClientFormatMismatch,
                              "The client format must match the file's when writing.");
        clientFormat_ = format;
        return {};
    }
    if (!reader_)
        return audioError(AudioError::Closed, "The audio file is closed.");
    // On the reading side, the decoder converts rate and channel count, but only interleaved int16
    // or float layouts are offered.
    if (!usableRate(format.sampleRate) || format.channelsPerFrame > 8)
        return audioError(AudioError::UnsupportedClientFormat,
                          "Unsupported client sample rate or channel count.");
    AudioDecoder::SampleKind kind;
    if (isInt16Interleaved(format))
        kind = AudioDecoder::SampleKind::Int16Interleaved;
    else if (isFloat32Interleaved(format))
        kind = AudioDecoder::SampleKind::FloatInterleaved;
    else
        return audioError(AudioError::UnsupportedClientFormat, "Unsupported client data format.");
    // If the decoder refuses the format, clientFormat_ keeps its previous value.
    if (auto set = reader_->decoder->setOutput(kind, static_cast<int>(format.sampleRate),
                                               static_cast<int>(format.channelsPerFrame));
        !set)
        return set;
    clientFormat_ = format;
    return {};
}

Result<void> ExtAudioFile::read(uint32_t& frameCount, AudioBufferList& buffers) {
    // frameCount is both input and output; zeroing it first makes every error path report no
    // frames.
    uint32_t wanted = frameCount;
    frameCount = 0;
    if (!reader_)
        return audioError(AudioError::Closed, "The audio file is not open for reading.");
    if (buffers.buffers.size() != 1 || !buffers.buffers[0].data ||
        buffers.buffers[0].numberChannels != clientFormat_.channelsPerFrame)
        return audioError(AudioError::BufferMismatch,
                          "The buffer list does not fit the client format.");
    AudioBuffer& buffer = buffers.buffers[0];
    // A 4096-byte buffer with stereo float (8 bytes per frame) gives room for 512 frames. The 2^24
    // cap keeps the count within the int passed to the decoder.
    uint32_t room = buffer.dataByteSize / clientFormat_.bytesPerFrame;
    wanted = std::min({wanted, room, uint32_t{1} << 24});
    uint8_t* plane = static_cast<uint8_t*>(buffer.data);
    auto got = reader_->decoder->read(&plane, static_cast<int>(wanted));
    if (!got) {
        buffer.dataByteSize = 0;
        return got.error();
    }
    frameCount = static_cast<uint32_t>(got.value());
    // dataByteSize shrinks to the bytes actually filled.
    buffer.dataByteSize = frameCount * clientFormat_.bytesPerFrame;
    // For a big-endian int16 client, each sample's two bytes are swapped in place, so 0x12 0x34
    // becomes 0x34 0x12.
    if (isInt16Interleaved(clientFormat_) && (clientFormat_.formatFlags & Flags::flagIsBigEndian)) {
        for (uint32_t i = 0; i < buffer.dataByteSize; i += 2)
            std::swap(plane[i], plane[i + 1]);
    }
    return {};
}

Result<void> ExtAudioFile::write(uint32_t frameCount, const AudioBufferList& buffers) {
    if (!writer_ || writer_->done)
        return audioError(AudioError::NotOpenForWriting, "The audio file is not open for writing.");
    // A zero-frame call returns before any buffer checks.
    if (frameCount == 0)
        return {};
    if (buffers.buffers.size() != 1 || !buffers.buffers[0].data ||
        buffers.buffers[0].numberChannels != clientFormat_.channelsPerFrame ||
        buffers.buffers[0].dataByteSize < frameCount * clientFormat_.bytesPerFrame)
        return audioError(AudioError::BufferMismatch,
                          "The buffer list does not fit the client format.");
    Writer& w = *writer_;
    // Every frame of the call goes into a single packet.
    int size = static_cast<int>(frameCount * clientFormat_.bytesPerFrame);
    ffmpeg::Packet packet = ffmpeg::makePacket();
    if (!packet || av_new_packet(packet.get(), size) < 0)
        return audioError(AudioError::WriteMemory, "Out of memory while writing audio.");
    std::memcpy(packet->data, buffers.buffers[0].data, static_cast<size_t>(size));
    packet->stream_index = w.stream->index;
    // Rescaling keeps pts right even if writing the header changed the stream time base. With a
    // base of 1/rate, a write after 1000 frames gets pts 1000.
    packet->pts = packet->dts =
        av_rescale_q(w.framesWritten, AVRational{1, static_cast<int>(fileFormat_.sampleRate)},
                     w.stream->time_base);
    packet->duration = frameCount;
    int status = av_write_frame(w.output.get(), packet.get());
    if (status < 0)
        return audioError(AudioError::WriteFrames,
                          "The audio could not be written (" + ffmpeg::errorText(status) + ").");
    // The count only advances after a successful write, so a failed packet leaves later timestamps
    // unchanged.
    w.framesWritten += frameCount;
    return {};
}

Result<void> ExtAudioFile::dispose() {
    // The reader is always released, and repeated calls are harmless.
    reader_.reset();
    if (!writer_)
        return {};
    Result<void> error;
    if (!writer_->done) {
        // done is set before the trailer is written, so a failed trailer is not retried by a later
        // dispose or by the destructor.
        writer_->done = true;
        int status = av_write_trailer(writer_->output.get());
        if (status < 0)
            error = audioError(AudioError::Complete, "The file " + url_.lastPathComponent() +
                                                         " could not be completed (" +
                                                         ffmpeg::errorText(status) + ").");
        else if (auto committed = writer_->output.commit(); !committed)
            error = audioError(AudioError::Complete, committed.error().message);
    }
    // The writer is released even after an error, so later writes fail with NotOpenForWriting.
    writer_.reset();
    return error;
}

} // namespace lumora::media
