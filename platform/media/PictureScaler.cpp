/*
 * Converts decoded pictures between sizes, pixel formats, ranges and colour matrices. It builds
 * the swscale contexts and any intermediate frame once for each distinct Setup. scale calls
 * prepare on every call, which rebuilds only when the Setup changes, and then runs the chosen
 * route. HDR transfers go to the tone mapper, after a 16-bit 4:2:0 pass when needed. SDR pictures
 * that change matrix between two YUV formats pass through 16-bit RGB, and everything else is one
 * swscale pass.
 */
#include "media/PictureScaler.h"

#include "media/ToneMapper.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace lumora::media {

namespace {

// One end of a conversion: its size, format and range, and the swscale coefficient table for its
// matrix.
struct Side {
    int width;
    int height;
    AVPixelFormat format;
    bool fullRange;
    const int* coefficients;
};

bool isRgb(AVPixelFormat format) {
    const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(format);
    return described && (described->flags & AV_PIX_FMT_FLAG_RGB);
}

// Returns an empty context when allocation or initialisation fails, and every caller checks that
// before use.
ffmpeg::Sws makeContext(const Side& from, const Side& to, int flags) {
    ffmpeg::Sws context(sws_alloc_context());
    if (!context)
        return nullptr;
    SwsContext* sws = context.get();
    av_opt_set_int(sws, "srcw", from.width, 0);
    av_opt_set_int(sws, "srch", from.height, 0);
    av_opt_set_int(sws, "src_format", from.format, 0);
    av_opt_set_int(sws, "dstw", to.width, 0);
    av_opt_set_int(sws, "dsth", to.height, 0);
    av_opt_set_int(sws, "dst_format", to.format, 0);
    av_opt_set_int(sws, "sws_flags", flags, 0);
    // Ranges go in before initialisation: the converters picked for
    // same-size copies ignore a range change made afterwards.
    av_opt_set_int(sws, "src_range", from.fullRange ? 1 : 0, 0);
    av_opt_set_int(sws, "dst_range", to.fullRange ? 1 : 0, 0);
    // sws_scale works on the calling thread whatever this says; more
    // threads would only be started to wait, and on a machine that shows
    // one CPU, swscale loses part of that set-up.
    av_opt_set_int(sws, "threads", 1, 0);
    if (sws_init_context(sws, nullptr, nullptr) < 0)
        return nullptr;
    // Matrix and range are applied after initialisation; 0, 1<<16 and 1<<16 are swscale's neutral
    // brightness, contrast and saturation.
    sws_setColorspaceDetails(sws, from.coefficients, from.fullRange ? 1 : 0, to.coefficients,
                             to.fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
    return context;
}

Side sourceSide(const PictureScaler::Setup& setup) {
    return {setup.sourceWidth, setup.sourceHeight, setup.sourceFormat, setup.sourceFullRange,
            setup.matrix.swsCoefficients()};
}

// The target's coefficients come from outputMatrix rather than the source matrix, so the output
// can use a different matrix.
Side targetSide(const PictureScaler::Setup& setup) {
    return {setup.targetWidth, setup.targetHeight, setup.targetFormat, setup.targetFullRange,
            setup.outputMatrix().swsCoefficients()};
}

} // namespace

// An explicit target matrix wins. Otherwise SDR keeps the source matrix and HDR output uses the
// untagged default for the target height.
ColorMatrix PictureScaler::Setup::outputMatrix() const {
    if (targetMatrix)
        return *targetMatrix;
    return transfer == Transfer::Sdr ? matrix : ColorMatrix::forUntagged(targetHeight);
}

PictureScaler::Setup PictureScaler::forDecoded(const AVFrame& frame, const Target& target,
                                               int flags, int threads) {
    PictureColor color = PictureColor::of(frame);
    return Setup{.sourceWidth = frame.width,
                 .sourceHeight = frame.height,
                 .sourceFormat = AVPixelFormat(frame.format),
                 .sourceFullRange = color.fullRange,
                 .targetWidth = target.width,
                 .targetHeight = target.height,
                 .targetFormat = target.format,
                 .targetFullRange = target.fullRange,
                 .matrix = color.matrix,
                 .flags = flags,
                 .threads = threads,
                 .transfer = color.transfer,
                 .primaries = color.primaries,
                 .targetMatrix = target.matrix};
}

PictureScaler::Input PictureScaler::Input::of(const PixelBuffer& picture) {
    Input in;
    for (int i = 0; i < picture.planeCount(); ++i) {
        in.data[i] = picture.planeData(i);
        in.stride[i] = picture.bytesPerRow(i);
    }
    return in;
}

PictureScaler::Input PictureScaler::Input::of(const AVFrame& frame) {
    Input in;
    for (int i = 0; i < 4; ++i) {
        in.data[i] = frame.data[i];
        in.stride[i] = frame.linesize[i];
    }
    return in;
}

PictureScaler::Output PictureScaler::Output::of(PixelBuffer& picture) {
    Output out;
    for (int i = 0; i < picture.planeCount(); ++i) {
        out.data[i] = picture.planeData(i);
        out.stride[i] = picture.bytesPerRow(i);
    }
    return out;
}

PictureScaler::Output PictureScaler::Output::of(AVFrame& frame) {
    Output out;
    for (int i = 0; i < 4; ++i) {
        out.data[i] = frame.data[i];
        out.stride[i] = frame.linesize[i];
    }
    return out;
}

// Every format other than BGRA, whichever NV12 range it has, maps to NV12; the range travels
// separately in Side.fullRange.
AVPixelFormat PictureScaler::formatOf(PixelFormat format) {
    return format == PixelFormat::BGRA ? AV_PIX_FMT_BGRA : AV_PIX_FMT_NV12;
}

// Replaces any earlier intermediate frame; alignment 0 lets libavutil choose it. Returns false
// when the frame or its buffer cannot be allocated.
bool PictureScaler::makeMiddle(AVPixelFormat format, int width, int height) {
    middle_ = ffmpeg::makeFrame();
    if (!middle_)
        return false;
    middle_->format = format;
    middle_->width = width;
    middle_->height = height;
    return av_frame_get_buffer(middle_.get(), 0) >= 0;
}

bool PictureScaler::prepareToneMapping(const Setup& setup) {
    if (!ToneMapper::canWrite(setup.targetFormat))
        return false;
    route_ = Route::ToneMapped;
    toneMapper_ = &ToneMapper::of(setup.transfer, setup.primaries);
    // The tone mapper reads the source directly only when it has a depth for the layout and no
    // resizing is needed (e.g. 1920x1080 in and out); first_ then stays empty.
    bool readsSource = ToneMapper::sourceDepth(setup.sourceFormat) > 0 &&
                       setup.sourceWidth == setup.targetWidth &&
                       setup.sourceHeight == setup.targetHeight;
    if (readsSource)
        return true;
    // Other sizes and layouts first become 16-bit 4:2:0 at the target's size.
    Side from = sourceSide(setup);
    // The middle frame keeps the source's range and matrix, so the tone mapper, told
    // setup.sourceFullRange and setup.matrix, reads it as it would read the source.
    Side to{setup.targetWidth, setup.targetHeight, AV_PIX_FMT_YUV420P16LE, setup.sourceFullRange,
            from.coefficients};
    first_ = makeContext(from, to, setup.flags);
    return first_ && makeMiddle(to.format, to.width, to.height);
}

bool PictureScaler::prepareThroughRgb(const Setup& setup) {
    route_ = Route::ThroughRgb;
    Side from = sourceSide(setup), to = targetSide(setup);
    // The RGB middle frame is 16-bit, full range and already at target size, so the second pass
    // changes only format and matrix.
    Side rgb{to.width, to.height, AV_PIX_FMT_GBRP16LE, true, from.coefficients};
    first_ = makeContext(from, rgb, setup.flags);
    // Set after the first context is built. As that context's destination, rgb carries the source
    // coefficients; as the second context's source, it carries the target's.
    rgb.coefficients = to.coefficients;
    second_ = makeContext(rgb, to, SWS_POINT);
    return first_ && second_ && makeMiddle(rgb.format, rgb.width, rgb.height);
}

bool PictureScaler::prepare(const Setup& setup) {
    // A Setup equal to the cached one reuses the built contexts; an empty cache never matches.
    if (setup_ && setup_ == setup)
        return true;
    first_.reset();
    second_.reset();
    middle_.reset();
    toneMapper_ = nullptr;
    // Everything is dropped first, so a failed prepare leaves no cached Setup and the next call
    // tries again.
    setup_.reset();
    bool prepared = false;
    if (setup.transfer != Transfer::Sdr) {
        prepared = prepareToneMapping(setup);
    } else if (setup.outputMatrix() != setup.matrix && !isRgb(setup.sourceFormat) &&
               !isRgb(setup.targetFormat)) {
        prepared = prepareThroughRgb(setup);
    } else {
        route_ = Route::Direct;
        first_ = makeContext(sourceSide(setup), targetSide(setup), setup.flags);
        prepared = first_ != nullptr;
    }
    if (prepared)
        setup_ = setup;
    return prepared;
}

bool PictureScaler::toneMap(const Input& in, const Output& out) {
    const Setup& setup = *setup_;
    ToneMapper::Source source{.fullRange = setup.sourceFullRange, .matrix = setup.matrix};
    if (first_) {
        if (sws_scale(first_.get(), in.data, in.stride, 0, setup.sourceHeight, middle_->data,
                      middle_->linesize) <= 0)
            return false;
        source.depth = 16;
        for (int i = 0; i < 3; ++i) {
            source.data[i] = middle_->data[i];
            source.stride[i] = middle_->linesize[i];
        }
    } else {
        source.depth = ToneMapper::sourceDepth(setup.sourceFormat);
        for (int i = 0; i < 3; ++i) {
            source.data[i] = in.data[i];
            source.stride[i] = in.stride[i];
        }
    }
    ToneMapper::Target target{.format = setup.targetFormat,
                              .fullRange = setup.targetFullRange,
                              .matrix = setup.outputMatrix()};
    for (int i = 0; i < 3; ++i) {
        target.data[i] = out.data[i];
        target.stride[i] = out.stride[i];
    }
    toneMapper_->map(source, target, setup.targetWidth, setup.targetHeight, setup.threads);
    return true;
}

bool PictureScaler::scale(const Setup& setup, const Input& in, const Output& out) {
    if (!prepare(setup))
        return false;
    switch (route_) {
    case Route::ToneMapped:
        return toneMap(in, out);
    case Route::ThroughRgb:
        // sws_scale returns the number of rows written, so a positive value on each pass means
        // success. The second pass reads targetHeight rows because the middle frame is at target
        // size.
        return sws_scale(first_.get(), in.data, in.stride, 0, setup.sourceHeight, middle_->data,
                         middle_->linesize) > 0 &&
               sws_scale(second_.get(), middle_->data, middle_->linesize, 0, setup.targetHeight,
                         out.data, out.stride) > 0;
    case Route::Direct:
        break;
    }
    return sws_scale(first_.get(), in.data, in.stride, 0, setup.sourceHeight, out.data,
                     out.stride) > 0;
}

} // namespace lumora::media
