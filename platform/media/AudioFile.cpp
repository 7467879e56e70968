/*
 * Opens audio either for reading as float samples through an AudioDecoder, or for writing as AAC
 * through an AacEncoder that feeds a ContainerFile. Either way it keeps the format, length and
 * frame position. openForReading decodes the whole file once to count its frames, then opens a
 * second decoder that read() pulls from. openForWriting checks the settings, builds the encoder,
 * adds one stream and writes the header before returning. write() pushes planar floats into the
 * encoder. close() drains the encoder, writes the trailer and commits the output, and the
 * destructor runs close().
 */
#include "media/AudioFile.h"

#include "media/AacEncoder.h"
#include "media/AudioDecoder.h"
#include "media/AudioError.h"
#include "media/ContainerFile.h"
#include "media/PcmBuffer.h"

#include <cmath>
#include <vector>

namespace lumora::media {

using foundation::Error;
using foundation::Result;

// Exists only while a file is open for reading; close() drops it, after which read() fails with
// NotReadable.
struct AudioFile::Reader {
    std::unique_ptr<AudioDecoder> decoder;
};

// Holds a written file's container, the encoder feeding it and the one audio stream added in
// openForWriting.
struct AudioFile::Writer {
    ContainerFile output;
    std::unique_ptr<AacEncoder> encoder;
    AVStream* stream = nullptr;
    bool closed = false;

    foundation::Result<void> writePacket(AVPacket* packet) {
        // Encoder packets carry timestamps in the encoder's time base, so they are rescaled to the
        // stream's, read at every packet rather than assumed to stay 1/rate after the header.
        av_packet_rescale_ts(packet, encoder->context()->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Any muxer failure becomes an AudioError::Write carrying FFmpeg's error text, and the
        // encoder's push or finish returns it to write() or close().
        int status = av_interleaved_write_frame(output.get(), packet);
        if (status < 0)
            return audioError(AudioError::Write, "The audio could not be written (" +
                                                     ffmpeg::errorText(status) + ").");
        return {};
    }
};

AudioFile::~AudioFile() {
    // The result is discarded, so a failure to finish a written file goes unreported when the
    // object is destroyed without an explicit close().
    static_cast<void>(close());
}

Result<std::unique_ptr<AudioFile>> AudioFile::openForReading(const foundation::Url& url) {
    // The length is counted by decoding once: container durations are
    // estimates, and the caller sizes its buffers from this number.
    auto counter = AudioDecoder::open(url);
    if (!counter)
        return counter.error();
    // The channel count is taken from the counting decoder, and it sizes both the scratch planes
    // and the reported format.
    int channels = counter.value()->channelCount();
    // The scratch holds one 8192-frame float array per channel, passed as byte pointers; its
    // samples are thrown away, since only the counts matter.
    std::vector<std::vector<float>> scratch(channels, std::vector<float>(8192));
    std::vector<uint8_t*> planes;
    for (auto& plane : scratch)
        planes.push_back(reinterpret_cast<uint8_t*>(plane.data()));
    int64_t length = 0;
    while (true) {
        // The loop reads until a call returns 0; a file could yield, for example, 8192 then 1808
        // then 0, giving a length of 10000. Any decode error aborts the open.
        auto got = counter.value()->read(planes.data(), 8192);
        if (!got)
            return got.error();
        if (got.value() == 0)
            break;
        length += got.value();
    }

    // The counting decoder is now at the end, so a fresh one is opened to make reads start at
    // frame 0.
    auto decoder = AudioDecoder::open(url);
    if (!decoder)
        return decoder.error();
    std::unique_ptr<AudioFile> file(new AudioFile());
    file->url_ = url;
    file->format_ = AudioFormat{static_cast<double>(decoder.value()->sampleRate()),
                                static_cast<uint32_t>(channels)};
    file->length_ = length;
    file->reader_ = std::make_unique<Reader>();
    file->reader_->decoder = std::move(decoder.value());
    return file;
}

Result<std::unique_ptr<AudioFile>> AudioFile::openForWriting(const foundation::Url& url,
                                                             const AudioSettings& settings) {
    // Other formats are rejected before any encoder or output is created.
    if (settings.formatId != AudioSettings::formatMpeg4Aac)
        return audioError(AudioError::UnsupportedFileFormat,
                          "Only MPEG-4 AAC audio files can be written.");
    double rate = settings.sampleRate;
    // The rate must be a positive whole number no larger than 1e6. NaN fails the first test,
    // 44100.0 passes and 44100.5 fails.
    if (!(rate > 0) || rate != std::floor(rate) || rate > 1e6)
        return audioError(AudioError::UnsupportedSampleRate,
                          "Unsupported sample rate for " + url.lastPathComponent() + ".");
    auto encoder =
        AacEncoder::make(static_cast<int>(settings.numberOfChannels), static_cast<int>(rate), true);
    if (!encoder)
        return encoder.error();
    auto output = ContainerFile::create(url.path(), "ipod");
    if (!output)
        return output.error();

    auto writer = std::make_unique<Writer>();
    writer->output = std::move(output.value());
    writer->encoder = std::move(encoder.value());
    // The codec parameters are copied from the opened encoder's context, so the header describes
    // the AAC track.
    writer->stream = avformat_new_stream(writer->output.get(), nullptr);
    if (!writer->stream ||
        avcodec_parameters_from_context(writer->stream->codecpar, writer->encoder->context()) < 0)
        return audioError(AudioError::TrackSetUp, "The audio track of " + url.lastPathComponent() +
                                                      " could not be set up.");
    // The stream's time base is set to one sample before the header is written, for example
    // 1/48000.
    writer->stream->time_base = AVRational{1, static_cast<int>(rate)};
    // The header is written now, so write() only appends packets and close() only needs the
    // trailer.
    int status = avformat_write_header(writer->output.get(), nullptr);
    if (status < 0)
        return audioError(AudioError::Start, "The file " + url.lastPathComponent() +
                                                 " could not be started (" +
                                                 ffmpeg::errorText(status) + ").");

    std::unique_ptr<AudioFile> file(new AudioFile());
    file->url_ = url;
    file->format_ = AudioFormat{rate, settings.numberOfChannels};
    file->writer_ = std::move(writer);
    return file;
}

Result<void> AudioFile::read(PcmBuffer& buffer) {
    if (!reader_)
        return audioError(AudioError::NotReadable, "The audio file " + url_.lastPathComponent() +
                                                       " is not open for reading.");
    // Only the channel count is compared; the buffer's sample rate is not checked.
    if (buffer.format().channelCount != format_.channelCount)
        return audioError(AudioError::FormatMismatch,
                          "The buffer's format does not match the audio file's.");
    std::vector<uint8_t*> planes;
    uint32_t filled = 0;
    // The decoder may return fewer frames than asked, so the loop keeps reading until the buffer
    // is full or the decoder reports the end.
    while (filled < buffer.frameCapacity()) {
        planes.clear();
        for (uint32_t c = 0; c < format_.channelCount; ++c)
            planes.push_back(reinterpret_cast<uint8_t*>(buffer.floatChannelData(c) + filled));
        // A single request is capped at 1<<20 frames so it fits the int the decoder takes. A
        // capacity of 3,000,000 is read as 1048576, 1048576 and 902848.
        uint32_t wanted = std::min<uint32_t>(buffer.frameCapacity() - filled, 1u << 20);
        auto got = reader_->decoder->read(planes.data(), static_cast<int>(wanted));
        // On an error, the frames decoded so far stay in the buffer and count toward the position
        // before the error is returned.
        if (!got) {
            buffer.setFrameLength(filled);
            position_ += filled;
            return got.error();
        }
        // 0 frames means the end, so the buffer may come back partly filled or empty.
        if (got.value() == 0)
            break;
        filled += static_cast<uint32_t>(got.value());
    }
    buffer.setFrameLength(filled);
    position_ += filled;
    return {};
}

Result<void> AudioFile::write(const PcmBuffer& buffer) {
    // Writing after close() is rejected, because close() releases the writer.
    if (!writer_ || writer_->closed)
        return audioError(AudioError::NotWritable, "The audio file " + url_.lastPathComponent() +
                                                       " is not open for writing.");
    if (buffer.format().channelCount != format_.channelCount)
        return audioError(AudioError::FormatMismatch,
                          "The buffer's format does not match the audio file's.");
    std::vector<const float*> planes;
    for (uint32_t c = 0; c < format_.channelCount; ++c)
        planes.push_back(buffer.floatChannelData(c));
    Writer& w = *writer_;
    // Each packet the encoder emits goes straight to the muxer through writePacket.
    auto sink = [&w](AVPacket* packet) { return w.writePacket(packet); };
    // Large buffers go in slices so the encoder's queue stays small.
    uint32_t done = 0;
    while (done < buffer.frameLength()) {
        // Slices hold at most 65536 frames; 150000 frames go in as 65536, 65536 and 18928.
        int slice = static_cast<int>(std::min<uint32_t>(buffer.frameLength() - done, 1u << 16));
        for (uint32_t c = 0; c < format_.channelCount; ++c)
            planes[c] = buffer.floatChannelData(c) + done;
        // If a slice fails, the earlier slices are already encoded but length_ and position_ are
        // left unchanged.
        if (auto pushed = w.encoder->push(planes.data(), slice, sink); !pushed)
            return pushed.error();
        done += static_cast<uint32_t>(slice);
    }
    // When writing, the position always equals the number of frames appended.
    length_ += buffer.frameLength();
    position_ = length_;
    return {};
}

Result<void> AudioFile::close() {
    // A reading file just drops its decoder; the rest of close() concerns writing only.
    reader_.reset();
    if (!writer_ || writer_->closed)
        return {};
    Writer& w = *writer_;
    w.closed = true;
    // finish() hands the encoder's remaining packets to the muxer before the trailer.
    auto finished = w.encoder->finish([&w](AVPacket* packet) { return w.writePacket(packet); });
    std::optional<Error> error;
    // Only the first error is kept: the trailer is still written after a failed finish, and the
    // output is committed only when nothing failed.
    if (!finished)
        error = finished.error();
    int status = av_write_trailer(w.output.get());
    if (!error && status < 0)
        error = audioError(AudioError::Finish, "The file " + url_.lastPathComponent() +
                                                   " could not be finished (" +
                                                   ffmpeg::errorText(status) + ").");
    if (!error)
        if (auto committed = w.output.commit(); !committed)
            error = audioError(AudioError::Finish, committed.error().message);
    // The writer is released on every path, so a later close() returns success and write() reports
    // NotWritable.
    writer_.reset();
    if (error)
        return *error;
    return {};
}

} // namespace lumora::media
