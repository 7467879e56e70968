/*
 * Describes a media file's tracks, loading them on first use. loaded() opens the file once under
 * std::call_once and records, per stream, its type, timing, rate and picture or sound details in
 * Loaded, or else the error that stopped it. Every accessor goes through loaded(), so the first
 * call pays for the file read and later ones share the result. Tracks live inside the asset and
 * are handed out as aliasing shared pointers that keep the whole asset alive.
 */
#include "media/Asset.h"

#include "media/DisplayMatrix.h"
#include "media/InputError.h"
#include "media/MediaInput.h"

#include <algorithm>
#include <cstring>

namespace lumora::media {

namespace {

MediaType mediaTypeOf(AVMediaType type) {
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return MediaType::Video;
    case AVMEDIA_TYPE_AUDIO:
        return MediaType::Audio;
    case AVMEDIA_TYPE_SUBTITLE:
        return MediaType::Subtitle;
    default:
        return MediaType::Other;
    }
}

// The deprecated "J" formats say full range where the flag may not.
bool codedInFullRange(const AVCodecParameters& par) {
    switch (AVPixelFormat(par.format)) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return par.color_range == AVCOL_RANGE_JPEG;
    }
}

// A stream timestamp as a media time in the stream's own timescale.
Time timeOf(int64_t ts, AVRational base) {
    // A 1/den base maps directly; otherwise ticks are multiplied by num, so ts 3 in 1001/30000
    // becomes 3003/30000. Only a product beyond 64 bits falls back to a seconds value at the same
    // timescale.
    if (base.num == 1)
        return Time::make(ts, base.den);
    __int128 scaled = __int128(ts) * base.num;
    if (scaled >= INT64_MIN && scaled <= INT64_MAX)
        return Time::make(int64_t(scaled), base.den);
    return Time::makeWithSeconds(double(ts) * av_q2d(base), base.den);
}

} // namespace

Asset::Asset(const foundation::Url& url, Key) : url_(url) {}

// Creates the asset owned by a shared_ptr, which the shared_from_this call in handle requires.
std::shared_ptr<Asset> Asset::make(const foundation::Url& url) {
    return std::make_shared<Asset>(url, Key{});
}

void Asset::load() const {
    loaded();
}

const Asset::Loaded& Asset::loaded() const {
    // Runs once per asset even across threads. A failure is recorded in loaded_.error and leaves
    // no tracks.
    std::call_once(once_, [this] {
        if (!url_.isFileUrl()) {
            loaded_.error = inputError(InputError::NotAFileUrl,
                                       "\"" + url_.absoluteString() + "\" is not a file URL.");
            return;
        }
        auto opened = MediaInput::open(url_.path());
        if (!opened) {
            loaded_.error = opened.error();
            return;
        }
        AVFormatContext* context = opened.value()->context();
        // Whether the demuxer's name mentions mov decides how readDisplayMatrix reads each video
        // stream.
        bool movieFile = std::strstr(context->iformat->name, "mov") != nullptr;
        Time longest = Time::zero();
        Time fileDuration =
            context->duration > 0 ? Time::make(context->duration, AV_TIME_BASE) : Time::zero();
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            const AVCodecParameters* par = stream->codecpar;
            // Cover art in song files is a picture, not a video track.
            if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
                continue;
            AssetTrack::Description d;
            d.mediaType = mediaTypeOf(par->codec_type);
            // Stream ids of 0 or below are replaced by the 1-based stream index, so stream 2
            // without an id becomes track 3.
            d.trackId = stream->id > 0 ? stream->id : int(i) + 1;
            d.streamIndex = int(i);
            d.codecName = avcodec_get_name(par->codec_id);
            d.decodable = avcodec_find_decoder(par->codec_id) != nullptr;
            Time unit = timeOf(1, stream->time_base);
            d.naturalTimeScale = unit.isValid() ? unit.timescale : 0;
            Time start = stream->start_time != AV_NOPTS_VALUE
                             ? timeOf(stream->start_time, stream->time_base)
                             : Time::zero();
            // A stream without its own duration takes the file's, which is counted in AV_TIME_BASE
            // units.
            Time duration =
                stream->duration != AV_NOPTS_VALUE
                    ? timeOf(stream->duration, stream->time_base)
                    : (context->duration > 0 ? Time::make(context->duration, AV_TIME_BASE)
                                             : Time::zero());
            // Invalid start or duration values are replaced with zero so the track's range is
            // built from valid times.
            if (!start.isValid())
                start = Time::zero();
            if (!duration.isValid())
                duration = Time::zero();
            d.timeRange = TimeRange::make(start, duration);
            d.sampleCount = stream->nb_frames;
            d.fileDuration = fileDuration;
            if (par->bit_rate > 0)
                d.estimatedDataRate = float(par->bit_rate);
            else if (context->nb_streams == 1 && context->bit_rate > 0)
                d.estimatedDataRate = float(context->bit_rate);
            if (d.mediaType == MediaType::Video) {
                d.naturalSize = {double(par->width), double(par->height)};
                d.preferredTransform = readDisplayMatrix(*stream, movieFile);
                AVRational rate =
                    stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
                if (rate.num > 0 && rate.den > 0)
                    d.nominalFrameRate = float(av_q2d(rate));
                d.fullRangePictures = codedInFullRange(*par);
            } else if (d.mediaType == MediaType::Audio) {
                d.sampleRate = par->sample_rate;
                d.channelCount = par->ch_layout.nb_channels;
            }
            // The asset's duration is the latest end among its tracks.
            longest = std::max(longest, d.timeRange.end());
            loaded_.tracks.emplace_back(this, std::move(d));
        }
        // With no tracks, for example when every stream is cover art, the file's own duration is
        // used.
        if (loaded_.tracks.empty())
            longest = fileDuration;
        loaded_.duration = longest;
    });
    return loaded_;
}

std::shared_ptr<AssetTrack> Asset::handle(AssetTrack& track) const {
    // Aliasing: the handle points at the track and owns the asset.
    return std::shared_ptr<AssetTrack>(shared_from_this(), &track);
}

std::vector<std::shared_ptr<AssetTrack>> Asset::tracks() const {
    loaded();
    std::vector<std::shared_ptr<AssetTrack>> result;
    for (auto& track : loaded_.tracks)
        result.push_back(handle(track));
    return result;
}

std::vector<std::shared_ptr<AssetTrack>> Asset::tracks(MediaType type) const {
    loaded();
    std::vector<std::shared_ptr<AssetTrack>> result;
    for (auto& track : loaded_.tracks) {
        if (track.mediaType() == type)
            result.push_back(handle(track));
    }
    return result;
}

// Returns the first track with that id, or null.
std::shared_ptr<AssetTrack> Asset::track(int trackId) const {
    loaded();
    for (auto& track : loaded_.tracks) {
        if (track.trackId() == trackId)
            return handle(track);
    }
    return nullptr;
}

Time Asset::duration() const {
    return loaded().duration;
}

std::optional<Time> Asset::firstPictureTime() const {
    std::optional<Time> first;
    for (const auto& track : tracks(MediaType::Video)) {
        TimeRange held = track->heldTimeRange();
        // Keeps the earliest start among video tracks whose held range is not empty; with none, no
        // value is returned.
        if (!held.isEmpty() && (!first || held.start < *first))
            first = held.start;
    }
    return first;
}

// Empty after a successful load.
std::optional<foundation::Error> Asset::error() const {
    return loaded().error;
}

} // namespace lumora::media
