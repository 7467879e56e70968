#include "media/PictureScaler.h"

namespace lumora::media {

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

AVPixelFormat PictureScaler::formatOf(PixelFormat format) {
    return format == PixelFormat::BGRA ? AV_PIX_FMT_BGRA : AV_PIX_FMT_NV12;
}

bool PictureScaler::prepare(const Setup& setup) {
    if (context_ && setup_ == setup)
        return true;
    context_.reset();
    setup_.reset();
    ffmpeg::Sws context(sws_alloc_context());
    if (!context)
        return false;
    SwsContext* sws = context.get();
    av_opt_set_int(sws, "srcw", setup.sourceWidth, 0);
    av_opt_set_int(sws, "srch", setup.sourceHeight, 0);
    av_opt_set_int(sws, "src_format", setup.sourceFormat, 0);
    av_opt_set_int(sws, "dstw", setup.targetWidth, 0);
    av_opt_set_int(sws, "dsth", setup.targetHeight, 0);
    av_opt_set_int(sws, "dst_format", setup.targetFormat, 0);
    av_opt_set_int(sws, "sws_flags", setup.flags, 0);
    // Ranges go in before initialisation: the converters picked for
    // same-size copies ignore a range change made afterwards.
    av_opt_set_int(sws, "src_range", setup.sourceFullRange ? 1 : 0, 0);
    av_opt_set_int(sws, "dst_range", setup.targetFullRange ? 1 : 0, 0);
    av_opt_set_int(sws, "threads", setup.threads, 0);
    if (sws_init_context(sws, nullptr, nullptr) < 0)
        return false;
    const int* coefficients = setup.matrix.swsCoefficients();
    sws_setColorspaceDetails(sws, coefficients, setup.sourceFullRange ? 1 : 0, coefficients,
                             setup.targetFullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
    context_ = std::move(context);
    setup_ = setup;
    return true;
}

bool PictureScaler::scale(const Setup& setup, const Input& in, const Output& out) {
    if (!prepare(setup))
        return false;
    return sws_scale(context_.get(), in.data, in.stride, 0, setup.sourceHeight, out.data,
                     out.stride) > 0;
}

} // namespace lumora::media
