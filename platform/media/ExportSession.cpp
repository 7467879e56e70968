/*
 * Runs one export on a detached thread of its own: exportAsynchronously starts run, which goes
 * through exportOutput, writeOutput, guardedWrite and write, and finish records the outcome. The
 * settings, the cancel flag, the status and the error all sit under one mutex, because the
 * caller's thread and the export thread both touch them. write picks the tracks and builds one
 * ExportTrackSource per output stream, either from the video composition or track by track. It
 * then adds the streams, writes the header, interleaves packets by decode time until every source
 * has ended, writes the trailer and commits the file. Cancelling only sets a flag, which is read
 * before the export starts, between packets and once more after writing.
 */
#include "media/ExportSession.h"

#include "foundation/Log.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/ContainerFile.h"
#include "media/DisplayMatrix.h"
#include "media/ExportError.h"
#include "media/ExportTrackSources.h"
#include "media/FfmpegHandles.h"
#include "media/VideoCompositionExport.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace lumora::media {

using foundation::Error;

namespace {

// A video track whose pictures need no change can go into the file as it is:
// one H.264 segment that starts with its source (so with a key frame).
bool canCopyVideo(const CompositionTrack& track) {
    // The size check also keeps front() below from reading an empty list: no segments, or more
    // than one, always means a transcode.
    if (track.segments().size() != 1)
        return false;
    const auto& segment = track.segments().front();
    // The codec is known only by the name the source track reports. The range must start at or
    // before the source track's own start, so the copy reads from the first packet of the source.
    return segment.sourceTrack->codecName() == "h264" &&
           segment.sourceRange.start <= segment.sourceTrack->timeRange().start;
}

// One per stream in the file, with a look-ahead of one packet that earliestPending uses to choose
// what to write next. hasPending means pending holds a packet not yet written. ended means the
// source's next reported no more packets, and from then on it is never asked again.
struct OutputTrack {
    std::unique_ptr<ExportTrackSource> source;
    AVStream* stream = nullptr;
    ffmpeg::Packet pending = ffmpeg::makePacket();
    bool hasPending = false;
    bool ended = false;
};

// What goes into the file, track by track.
foundation::Result<std::vector<std::shared_ptr<CompositionTrack>>>
tracksToWrite(const Composition& composition, ExportSession::Preset preset, FileType type) {
    std::vector<std::shared_ptr<CompositionTrack>> chosen;
    for (const auto& track : composition.tracks()) {
        // Empty tracks are dropped quietly rather than failing the export.
        if (track->isEmpty())
            continue;
        if (track->mediaType() == MediaType::Video) {
            // The audio-only preset drops video instead of refusing it. Every other preset fails
            // the whole export when the file type cannot hold video.
            if (preset == ExportSession::Preset::AppleM4A)
                continue;
            if (!canHoldVideo(type))
                return exportError(ExportError::VideoNotHeld,
                                   "A video track cannot go into a file of type " +
                                       identifier(type) + ".");
        }
        chosen.push_back(track);
    }
    // For example, the AppleM4A preset on a composition that holds only video ends here with
    // nothing chosen.
    if (chosen.empty())
        return exportError(ExportError::NothingToExport, "There is nothing to export.");
    return chosen;
}

// A copy of the track's packets where the preset allows it and the container
// takes the codec, otherwise a transcode to AAC or H.264.
foundation::Result<std::unique_ptr<ExportTrackSource>>
sourceForTrack(const CompositionTrack& track, ExportSession::Preset preset,
               const AVOutputFormat& format, FileType type, bool globalHeader) {
    // Passthrough copies every track, audio included. HighestQuality copies only a video track
    // that canCopyVideo accepts. AppleM4A never copies. Any other track is transcoded: audio to
    // AAC, and anything else to H.264.
    bool copy = preset == ExportSession::Preset::Passthrough ||
                (preset == ExportSession::Preset::HighestQuality &&
                 track.mediaType() == MediaType::Video && canCopyVideo(track));
    if (!copy)
        return track.mediaType() == MediaType::Audio ? makeAacTranscode(track, globalHeader)
                                                     : makeH264Transcode(track, globalHeader);
    // The codec comes from the first segment only. PacketCopy::prepare later refuses a track whose
    // segments name different codecs.
    const std::string& codecName = track.segments().front().sourceTrack->codecName();
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(codecName.c_str());
    AVCodecID codec = descriptor ? descriptor->id : AV_CODEC_ID_NONE;
    // avformat_query_codec gives 1 only when the muxer is known to take the codec; 0 and a
    // negative "cannot tell" both refuse the copy. A codec name FFmpeg does not know gives
    // AV_CODEC_ID_NONE, which the message reports as an unknown format.
    if (avformat_query_codec(&format, codec, FF_COMPLIANCE_NORMAL) != 1)
        return exportError(ExportError::NotCopyable,
                           "The " + toString(track.mediaType()) + " track (" +
                               (codec == AV_CODEC_ID_NONE ? "in an unknown format" : codecName) +
                               ") cannot be copied unchanged into a file of type " +
                               identifier(type) + ".");
    return makePacketCopy(track);
}

// The source's stream in the file, its time base following the source.
foundation::Result<AVStream*> addOutputTrack(AVFormatContext& context,
                                             std::unique_ptr<ExportTrackSource> source,
                                             std::vector<OutputTrack>& tracks) {
    OutputTrack out;
    out.source = std::move(source);
    out.stream = avformat_new_stream(&context, nullptr);
    if (!out.stream)
        return exportError(ExportError::OutOfMemory, "Out of memory while preparing the export.");
    // describe fills the stream's codec parameters from the source, whether that is the copied
    // stream's parameters or an opened encoder's.
    if (auto described = out.source->describe(out.stream->codecpar); !described)
        return described.error();
    // This time base is only a request, because avformat_write_header may replace it. That is why
    // interleavePackets rescales every packet from the source's base to the stream's base at write
    // time.
    out.stream->time_base = out.source->timeBase();
    tracks.push_back(std::move(out));
    // The stream is owned by the format context, not by the OutputTrack.
    return tracks.back().stream;
}

foundation::Result<void> startFile(AVFormatContext& context, bool faststart,
                                   const foundation::Url& url) {
    AVDictionary* options = nullptr;
    // +faststart is a mov/mp4 muxer flag. It moves the movie header in front of the media data
    // when the trailer is written.
    if (faststart)
        av_dict_set(&options, "movflags", "+faststart", 0);
    // An option the muxer does not use stays in the dictionary and is freed unread on the next
    // line.
    int status = avformat_write_header(&context, &options);
    av_dict_free(&options);
    if (status < 0)
        return exportError(ExportError::Start, "The file \"" + url.lastPathComponent() +
                                                   "\" could not be started (" +
                                                   ffmpeg::errorText(status) + ").");
    return {};
}

// The track whose next packet is earliest, reading ahead where needed;
// nullptr once every track has ended.
foundation::Result<OutputTrack*> earliestPending(std::vector<OutputTrack>& tracks) {
    OutputTrack* earliest = nullptr;
    for (auto& track : tracks) {
        // A track reads ahead only when it has nothing pending and has not ended, so its source's
        // next runs once for each packet written.
        if (!track.hasPending && !track.ended) {
            auto got = track.source->next(track.pending.get());
            if (!got)
                return got.error();
            track.hasPending = got.value();
            track.ended = !got.value();
        }
        if (!track.hasPending)
            continue;
        // av_compare_ts compares decode times across the two time bases, and on a tie the track
        // earlier in the vector wins. For example, an audio dts of 44100 in 1/44100 is 1 s and a
        // video dts of 512 in 1/12800 is 0.04 s, so the video packet goes first.
        if (!earliest || av_compare_ts(track.pending->dts, track.source->timeBase(),
                                       earliest->pending->dts, earliest->source->timeBase()) < 0)
            earliest = &track;
    }
    // This is null only when no track holds a pending packet, which means every track has ended.
    return earliest;
}

// Interleaves by time: always writes the track whose next packet is earliest.
foundation::Result<void> interleavePackets(AVFormatContext& context,
                                           std::vector<OutputTrack>& tracks,
                                           const foundation::Url& url,
                                           const std::function<bool()>& cancelled) {
    while (true) {
        // Cancelling is seen once per packet, before any more reading ahead, so a cancel stops the
        // export within one packet's work.
        if (cancelled())
            return exportError(ExportError::Cancelled, "The export was cancelled.");
        auto next = earliestPending(tracks);
        if (!next)
            return next.error();
        OutputTrack* earliest = next.value();
        if (!earliest)
            return {};
        AVPacket* packet = earliest->pending.get();
        // The conversion goes from the source's base to whatever base the muxer settled on in the
        // header.
        av_packet_rescale_ts(packet, earliest->source->timeBase(), earliest->stream->time_base);
        packet->stream_index = earliest->stream->index;
        // pending is cleared before the write, so whether the write succeeds or fails, this track
        // reads a fresh packet on its next turn.
        earliest->hasPending = false;
        int status = av_interleaved_write_frame(&context, packet);
        av_packet_unref(packet);
        if (status < 0)
            return exportError(ExportError::Write, "The export could not write \"" +
                                                       url.lastPathComponent() + "\" (" +
                                                       ffmpeg::errorText(status) + ").");
    }
}

} // namespace

std::string toString(ExportSession::Status status) {
    switch (status) {
    case ExportSession::Status::Unknown:
        return "unknown";
    case ExportSession::Status::Waiting:
        return "waiting";
    case ExportSession::Status::Exporting:
        return "exporting";
    case ExportSession::Status::Completed:
        return "completed";
    case ExportSession::Status::Failed:
        return "failed";
    case ExportSession::Status::Cancelled:
        return "cancelled";
    }
    // This is reached only by a value outside the enumeration.
    return "unknown";
}

ExportSession::ExportSession(std::shared_ptr<Composition> composition, Preset preset)
    : composition_(std::move(composition)), preset_(preset) {}

ExportSession::~ExportSession() = default;

std::shared_ptr<ExportSession> ExportSession::make(std::shared_ptr<Asset> asset, Preset preset) {
    // A null asset gives a null session. Otherwise the asset is wrapped as a composition through
    // Composition::ofAsset.
    if (!asset)
        return nullptr;
    return std::make_shared<ExportSession>(Composition::ofAsset(asset), preset);
}

std::shared_ptr<ExportSession> ExportSession::make(std::shared_ptr<Composition> composition,
                                                   Preset preset) {
    if (!composition)
        return nullptr;
    return std::make_shared<ExportSession>(std::move(composition), preset);
}

// Each setter locks the mutex because the export thread reads these values. exportOutput copies
// the URL and file type once, but write reads the video composition and the network flag later.
void ExportSession::setOutputUrl(const foundation::Url& url) {
    std::lock_guard lock(mutex_);
    outputUrl_ = url;
}
std::optional<foundation::Url> ExportSession::outputUrl() const {
    std::lock_guard lock(mutex_);
    return outputUrl_;
}
void ExportSession::setOutputFileType(FileType type) {
    std::lock_guard lock(mutex_);
    outputFileType_ = type;
}
void ExportSession::setOutputFileType(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    outputFileType_ = fileTypeFromIdentifier(identifier);
}
std::optional<FileType> ExportSession::outputFileType() const {
    std::lock_guard lock(mutex_);
    return outputFileType_;
}
void ExportSession::setShouldOptimizeForNetworkUse(bool optimize) {
    std::lock_guard lock(mutex_);
    optimizeForNetworkUse_ = optimize;
}
bool ExportSession::shouldOptimizeForNetworkUse() const {
    std::lock_guard lock(mutex_);
    return optimizeForNetworkUse_;
}
void ExportSession::setVideoComposition(std::shared_ptr<const VideoComposition> videoComposition) {
    std::lock_guard lock(mutex_);
    videoComposition_ = std::move(videoComposition);
}
std::shared_ptr<const VideoComposition> ExportSession::videoComposition() const {
    std::lock_guard lock(mutex_);
    return videoComposition_;
}
ExportSession::Status ExportSession::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}
std::optional<Error> ExportSession::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Only the flag changes here. Set before the thread reaches exportOutput, it ends the export as
// Cancelled without creating a file. Set later, it stops interleavePackets, and writeOutput
// removes whatever was written.
void ExportSession::cancelExport() {
    std::lock_guard lock(mutex_);
    cancelRequested_ = true;
}

void ExportSession::exportAsynchronously(std::function<void()> completion) {
    {
        std::lock_guard lock(mutex_);
        // A second call returns without running its completion.
        if (started_)
            return;
        started_ = true;
        status_ = Status::Waiting;
    }
    try {
        // shared_from_this needs the session to be owned by a shared_ptr, as make does. The thread
        // holds that pointer, so the session outlives every caller's reference until run returns.
        // The completion is copied into the thread.
        std::thread(&ExportSession::run, shared_from_this(), completion).detach();
    } catch (const std::system_error& error) {
        // Without a thread of its own the export fails, and says so at once.
        finish(Status::Failed,
               exportError(ExportError::ThreadStart,
                           std::string("Could not start the export: ") + error.what() + "."));
        if (completion)
            completion();
    }
}

void ExportSession::finish(Status status, std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    // Status and error are set under one lock, so a reader never sees a final status without its
    // error.
    status_ = status;
    error_ = std::move(error);
}

void ExportSession::run(std::function<void()> completion) {
    // Every branch of exportOutput ends in finish, so the outcome is recorded before the
    // completion runs.
    exportOutput();
    // The export has its outcome; a completion that throws must not take the
    // process down from our thread.
    try {
        if (completion)
            completion();
    } catch (const std::exception& error) {
        foundation::log(std::string("An export's completion failed: ") + error.what());
    }
}

// Checks the output it was given, then writes it.
void ExportSession::exportOutput() {
    std::optional<foundation::Url> url;
    std::optional<FileType> type;
    {
        std::lock_guard lock(mutex_);
        url = outputUrl_;
        type = outputFileType_;
        // A cancel that came in before the thread ran becomes the Cancelled status here. Any other
        // state moves to Exporting.
        status_ = cancelRequested_ ? Status::Cancelled : Status::Exporting;
    }
    // With the error_code overload, a path that cannot be checked counts as not existing and
    // throws nothing.
    std::error_code ignored;
    if (status() == Status::Cancelled)
        finish(Status::Cancelled, exportError(ExportError::Cancelled, "The export was cancelled."));
    else if (!url || !url->isFileUrl() || url->path().empty())
        finish(Status::Failed,
               exportError(ExportError::NoOutputFile, "The export has no output file."));
    else if (!type)
        finish(Status::Failed,
               exportError(ExportError::NoOutputFileType, "The export has no output file type."));
    else if (std::filesystem::exists(url->path(), ignored))
        finish(Status::Failed,
               exportError(ExportError::FileExists,
                           "The file \"" + url->lastPathComponent() + "\" already exists."));
    else
        writeOutput(*url, *type);
}

void ExportSession::writeOutput(const foundation::Url& url, FileType type) {
    // The cancel flag is read only after the write has returned, so a cancel that arrives during
    // the trailer still counts.
    auto written = guardedWrite(url, type);
    bool cancelled = false;
    {
        std::lock_guard lock(mutex_);
        cancelled = cancelRequested_;
    }
    // A failed write leaves nothing; a finished one that was cancelled meanwhile goes.
    std::error_code ignored;
    // Only a write that succeeded leaves a file to remove. Cancelling wins over failure: a write
    // that stopped because interleavePackets saw the flag is reported as Cancelled, not Failed.
    if (written && cancelled)
        std::filesystem::remove(url.path(), ignored);
    if (cancelled)
        finish(Status::Cancelled, exportError(ExportError::Cancelled, "The export was cancelled."));
    else if (!written)
        finish(Status::Failed, written.error());
    else
        finish(Status::Completed, std::nullopt);
}

// Whatever the export's own thread throws fails the export with a reason,
// never the process; the partial file goes with the unwinding.
foundation::Result<void> ExportSession::guardedWrite(const foundation::Url& url, FileType type) {
    try {
        return write(url, type);
    } catch (const std::bad_alloc&) {
        return exportError(ExportError::OutOfMemory, "Out of memory while exporting the video.");
    } catch (const std::exception& error) {
        return exportError(ExportError::Failed,
                           std::string("The export failed: ") + error.what() + ".");
    } catch (...) {
        return exportError(ExportError::Failed, "The export failed.");
    }
}

foundation::Result<void> ExportSession::write(const foundation::Url& url, FileType type) {
    // The tracks are checked before the container is created, so a composition that cannot be
    // exported leaves no file behind.
    auto chosen = tracksToWrite(*composition_, preset_, type);
    if (!chosen)
        return chosen.error();
    // ExistingFile::Refuse turns down a file that appeared after exportOutput's existence check.
    auto output = ContainerFile::create(url.path(), muxerName(type), ExistingFile::Refuse);
    if (!output)
        return output.error();
    AVFormatContext* context = output.value().get();
    // With AVFMT_GLOBALHEADER (mp4 and mov, for example) the muxer wants the codec headers in
    // extradata, so every encoder is told to put them there.
    bool globalHeader = (context->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    std::vector<OutputTrack> tracks;
    // videoComposition() takes the mutex again to read the setting. With AppleM4A a video
    // composition that was set is ignored, and the per-track path below drops the video.
    if (auto video = videoComposition(); video && preset_ != Preset::AppleM4A) {
        // Every track is drawn or heard through the composed sources.
        bool withVideo =
            std::any_of(chosen.value().begin(), chosen.value().end(),
                        [](const auto& t) { return t->mediaType() == MediaType::Video; });
        // withVideo says whether the composed sources should render a video track. chosen already
        // leaves out empty tracks and, for this preset, keeps video only when the file type can
        // hold it.
        auto sources = makeComposedExportSources(composition_, video, withVideo, globalHeader);
        if (!sources)
            return sources.error();
        for (auto& source : sources.value())
            if (auto added = addOutputTrack(*context, std::move(source), tracks); !added)
                return added.error();
    } else {
        for (const auto& track : chosen.value()) {
            auto source = sourceForTrack(*track, preset_, *context->oformat, type, globalHeader);
            if (!source)
                return source.error();
            auto added = addOutputTrack(*context, std::move(source.value()), tracks);
            if (!added)
                return added.error();
            if (track->mediaType() == MediaType::Video)
                attachDisplayMatrix(added.value(), track->preferredTransform());
        }
    }

    // The header may be written only once every stream has been added, because streams cannot be
    // added after it.
    if (auto started = startFile(*context, shouldOptimizeForNetworkUse(), url); !started)
        return started;
    // Called once per packet. It reads the flag under the lock, because cancelExport sets it from
    // another thread.
    auto cancelled = [this] {
        std::lock_guard lock(mutex_);
        return cancelRequested_;
    };
    if (auto written = interleavePackets(*context, tracks, url, cancelled); !written)
        return written;
    // The trailer completes the file's indexes and, with faststart, moves the movie header to the
    // front.
    int status = av_write_trailer(context);
    if (status < 0)
        return exportError(ExportError::Finish, "The file \"" + url.lastPathComponent() +
                                                    "\" could not be finished (" +
                                                    ffmpeg::errorText(status) + ").");
    return output.value().commit();
}

} // namespace lumora::media
