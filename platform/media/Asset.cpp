#include "media/Asset.h"

#include "media/MediaInput.h"

#include <algorithm>
#include <cmath>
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

// Fixed-point matrix entries come back as near-integers; keep them exact so
// callers can compare matrices component by component.
double snapped(double v) {
    double nearest = std::round(v);
    return std::fabs(v - nearest) < 1.0 / 4096 ? nearest : v;
}

// A display matrix is [a b u; c d v; tx ty w] with a, b, c, d, tx, ty in
// 16.16 fixed point, mapping (x, y) to (a x + c y + tx, b x + d y + ty): the
// same layout as a movie's track matrix.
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

gfx::AffineTransform transformOf(const AVStream* stream, bool movieFile) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return {};
    int32_t m[9];
    std::memcpy(m, data, sizeof m);
    gfx::AffineTransform t;
    t.a = snapped(m[0] / 65536.0);
    t.b = snapped(m[1] / 65536.0);
    t.c = snapped(m[3] / 65536.0);
    t.d = snapped(m[4] / 65536.0);
    t.tx = snapped(m[6] / 65536.0);
    t.ty = snapped(m[7] / 65536.0);
    if (!movieFile && t.tx == 0 && t.ty == 0) {
        // Containers that store only a rotation: place the turned picture in
        // the positive quadrant, as a movie's track matrix does.
        double w = stream->codecpar->width, h = stream->codecpar->height;
        double xs[] = {0, t.a * w, t.c * h, t.a * w + t.c * h};
        double ys[] = {0, t.b * w, t.d * h, t.b * w + t.d * h};
        t.tx = -*std::min_element(std::begin(xs), std::end(xs)) + 0.0;
        t.ty = -*std::min_element(std::begin(ys), std::end(ys)) + 0.0;
    }
    return t;
}

// A stream timestamp as a media time in the stream's own timescale.
Time timeOf(int64_t ts, AVRational base) {
    if (base.num == 1)
        return Time::make(ts, base.den);
    __int128 scaled = __int128(ts) * base.num;
    if (scaled >= INT64_MIN && scaled <= INT64_MAX)
        return Time::make(int64_t(scaled), base.den);
    return Time::makeWithSeconds(double(ts) * av_q2d(base), base.den);
}

} // namespace

Asset::Asset(const foundation::Url& url, Key) : url_(url) {}

std::shared_ptr<Asset> Asset::make(const foundation::Url& url) {
    return std::make_shared<Asset>(url, Key{});
}

void Asset::load() const {
    loaded();
}

const Asset::Loaded& Asset::loaded() const {
    std::call_once(once_, [this] {
        if (!url_.isFileUrl()) {
            loaded_.error = foundation::Error{
                "media.input", 7, "\"" + url_.absoluteString() + "\" is not a file URL."};
            return;
        }
        auto opened = MediaInput::open(url_.path());
        if (!opened) {
            loaded_.error = opened.error();
            return;
        }
        AVFormatContext* context = opened.value()->context();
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
            d.trackId = stream->id > 0 ? stream->id : int(i) + 1;
            d.streamIndex = int(i);
            d.codecName = avcodec_get_name(par->codec_id);
            d.decodable = avcodec_find_decoder(par->codec_id) != nullptr;
            Time unit = timeOf(1, stream->time_base);
            d.naturalTimeScale = unit.isValid() ? unit.timescale : 0;
            Time start = stream->start_time != AV_NOPTS_VALUE
                             ? timeOf(stream->start_time, stream->time_base)
                             : Time::zero();
            Time duration =
                stream->duration != AV_NOPTS_VALUE
                    ? timeOf(stream->duration, stream->time_base)
                    : (context->duration > 0 ? Time::make(context->duration, AV_TIME_BASE)
                                             : Time::zero());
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
                d.preferredTransform = transformOf(stream, movieFile);
                AVRational rate =
                    stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
                if (rate.num > 0 && rate.den > 0)
                    d.nominalFrameRate = float(av_q2d(rate));
                d.fullRangePictures = codedInFullRange(*par);
            } else if (d.mediaType == MediaType::Audio) {
                d.sampleRate = par->sample_rate;
                d.channelCount = par->ch_layout.nb_channels;
            }
            longest = std::max(longest, d.timeRange.end());
            loaded_.tracks.emplace_back(this, std::move(d));
        }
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

std::optional<foundation::Error> Asset::error() const {
    return loaded().error;
}

} // namespace lumora::media
