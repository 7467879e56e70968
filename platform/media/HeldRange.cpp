#include "media/HeldRange.h"

#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/MediaInput.h"
#include "media/MovieSampleTables.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace lumora::media {

namespace {

// A stream timestamp as a media time, as the track output gives it.
Time timeOf(int64_t ts, AVRational base) {
    if (base.num == 1)
        return Time::make(ts, base.den);
    return Time::make(ts * base.num, base.den);
}

// Tracks whose packets are not the samples the index lists: DV sound,
// which the demuxer cuts out of DV frames, and codecs it runs through a
// parser that may split, join or retime samples on the way out.
bool repacketised(const AVCodecParameters& codec) {
    const AVCodecTag* const soundTags[] = {avformat_get_mov_audio_tags(), nullptr};
    if (codec.codec_type == AVMEDIA_TYPE_AUDIO &&
        av_codec_get_id(soundTags, codec.codec_tag) == AV_CODEC_ID_DVAUDIO)
        return true;
    switch (codec.codec_id) {
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_VC1:
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
        return true;
    default:
        return false;
    }
}

// Whether the demuxer keeps the track's index entries one to one with the
// samples its header lists: it drops samples outside a track's one edit
// (and reorders them for several), and only then would the composition
// offsets stop lining up with the entries.
bool entriesAreTheSamples(const MovieSampleTables& tables, int entries) {
    if (entries != tables.sampleCount())
        return false;
    const auto& edits = tables.editMediaTimes();
    auto firstReal = std::find_if(edits.begin(), edits.end(), [](int64_t t) { return t != -1; });
    return firstReal == edits.end() || firstReal + 1 == edits.end();
}

std::optional<int64_t> fileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return int64_t(info.st_size);
}

// The presentation times of every index entry of the stream, when each
// entry's sample lies whole within the file.
std::optional<std::vector<Time>> indexTimes(AVStream& stream, int64_t size,
                                            const MovieSampleTables& tables) {
    int entries = avformat_index_get_entries_count(&stream);
    auto delays = tables.presentationDelays();
    if (entries < 2 || (delays && !entriesAreTheSamples(tables, entries)))
        return std::nullopt;
    std::vector<Time> times;
    times.reserve(size_t(entries));
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(&stream, i);
        // A header may list samples that were never written (a recording cut
        // off): only reading tells how many of them there are.
        if (!entry || entry->pos < 0 || entry->size < 0 || entry->pos > size - entry->size)
            return std::nullopt;
        int64_t pts = entry->timestamp;
        if (delays && size_t(i) < delays->offsets.size() &&
            __builtin_add_overflow(pts, int64_t(delays->shift) + delays->offsets[size_t(i)], &pts))
            return std::nullopt;
        times.push_back(timeOf(pts, stream.time_base));
    }
    return times;
}

} // namespace

std::optional<HeldRange::SampleTimes> HeldRange::timesFromIndex(const AssetTrack& track) {
    auto asset = track.asset();
    if (!asset || !asset->url().isFileUrl())
        return std::nullopt;
    const std::string path = asset->url().path();
    auto size = fileSize(path);
    auto opened = MediaInput::open(path, MediaInput::Probing::HeaderOnly);
    if (!size || !opened)
        return std::nullopt;
    AVFormatContext* context = opened.value()->context();
    int index = track.streamIndex();
    if (std::strstr(context->iformat->name, "mov") == nullptr || index < 0 ||
        unsigned(index) >= context->nb_streams)
        return std::nullopt;
    AVStream& stream = *context->streams[index];
    if (repacketised(*stream.codecpar))
        return std::nullopt;
    auto tables = MovieSampleTables::read(path, stream.id);
    if (!tables)
        return std::nullopt;
    auto times = indexTimes(stream, *size, *tables);
    if (!times)
        return std::nullopt;
    return SampleTimes{std::move(*times), Time::invalid()};
}

HeldRange::SampleTimes HeldRange::timesFromSamples(const AssetTrack& track) {
    SampleTimes found;
    auto owner = std::const_pointer_cast<Asset>(track.asset());
    std::shared_ptr<AssetTrack> self;
    for (const auto& candidate :
         owner ? owner->tracks() : std::vector<std::shared_ptr<AssetTrack>>{})
        if (candidate.get() == &track)
            self = candidate;
    if (!self)
        return found;
    auto reader = AssetReader::make(owner);
    if (!reader)
        return found;
    auto output = AssetReaderTrackOutput::make(self, std::nullopt); // times only
    reader.value()->addOutput(output);
    if (!reader.value()->startReading())
        return found;
    while (auto sample = output->copyNextSampleBuffer()) {
        Time at = sample->presentationTimeStamp();
        if (!at.isNumeric())
            continue;
        found.onlyDuration = sample->duration();
        found.times.push_back(at);
    }
    if (found.times.size() != 1)
        found.onlyDuration = Time::invalid();
    return found;
}

TimeRange HeldRange::of(const AssetTrack& track, SampleTimes samples) {
    TimeRange stated = track.timeRange();
    Time from = stated.start.isNumeric() ? stated.start : Time::zero();
    std::vector<Time>& times = samples.times;
    if (times.empty())
        return TimeRange::make(from, Time::zero()); // a header alone promises nothing
    std::sort(times.begin(), times.end());
    // Samples before the track's start (a codec's priming) are not shown.
    Time first = stated.start.isNumeric() ? std::max(times.front(), stated.start) : times.front();
    // The last sample lasts as long as the usual step between samples:
    // containers often store no duration, or a token one, for a sample.
    Time last = stated.duration;
    if (times.size() > 1) {
        std::vector<Time> steps;
        for (size_t i = 1; i < times.size(); ++i)
            steps.push_back(times[i] - times[i - 1]);
        std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
        last = steps[steps.size() / 2];
    } else if (samples.onlyDuration.isNumeric() && samples.onlyDuration > Time::zero()) {
        last = samples.onlyDuration;
    }
    Time end = last.isNumeric() ? times.back() + last : times.back();
    // Headers may claim more than the samples hold (a cut-off recording),
    // and a broken time scale makes the samples' own times claim hours of
    // a file that says it lasts seconds.
    if (stated.isValid() && stated.end().isNumeric() && stated.end() > first)
        end = std::min(end, stated.end());
    Time fileDuration = track.fileDuration();
    if (fileDuration > Time::zero())
        end = std::min(end, first + fileDuration);
    return TimeRange::fromTimeToTime(first, std::max(first, end));
}

TimeRange HeldRange::read(const AssetTrack& track) {
    auto times = timesFromIndex(track);
    return of(track, times ? std::move(*times) : timesFromSamples(track));
}

} // namespace lumora::media
