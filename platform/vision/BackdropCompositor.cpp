/*
 * Lays the person of a frame over a background picture. fittedBackground caches the aspect-filled
 * background for the current frame size under a mutex. compose interpolates the side x side
 * probability grid to each pixel, first down the rows and then along each row, and turns each
 * probability into a weight from 0 to 256. It mixes the frame's and the background's colour
 * channels with integer arithmetic and writes opaque alpha.
 */
#include "vision/BackdropCompositor.h"

#include "gfx/PixelStoragePool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

namespace lumora::vision {

namespace {

foundation::Error compositingError(int code, const std::string& message) {
    // Codes 5 (no background) and 6 (nothing to compose) are the ones used here.
    return {"PersonSegmentation", code, message};
}

// Where output pixel i samples a grid of `side` cells stretched over
// `length` pixels (pixel centres on cell centres), as two neighbours and
// the weight of the second.
struct Sample {
    int first;
    int second;
    float weight;
};

std::vector<Sample> samplesAlong(int length, int side) {
    std::vector<Sample> samples(size_t(std::max(length, 0)));
    // For length 4 and side 2, step is 0.5, giving pixels 0 to 3 the samples (0,1,0), (0,1,0.25),
    // (0,1,0.75) and (1,1,0); the clamp pins the ends to the edge cells. A length of zero or less
    // gives an empty vector.
    const float step = float(side) / float(length);
    for (int i = 0; i < length; ++i) {
        float at = std::clamp((float(i) + 0.5f) * step - 0.5f, 0.0f, float(side - 1));
        int first = int(at);
        samples[size_t(i)] = {first, std::min(first + 1, side - 1), at - float(first)};
    }
    return samples;
}

// 0 (background only) to 256 (person only).
int personWeight(float probability) {
    // 0.2 gives 0, 0.8 gives 256, and 0.5 gives a ramp of 0.5, so 128.5, which truncates to 128.
    float ramp = (probability - BackdropCompositor::clearBelow) /
                 (BackdropCompositor::opaqueFrom - BackdropCompositor::clearBelow);
    return int(std::clamp(ramp, 0.0f, 1.0f) * 256.0f + 0.5f);
}

struct Layers {
    const std::uint8_t* frame;
    int frameStride;
    const std::uint8_t* background;
    std::uint8_t* output;
    int width;
};

void composeRow(const Layers& layers, int y, const float* maskRow, const std::vector<Sample>& xs) {
    // Frame rows advance by the frame's own stride; background and output rows are packed at
    // exactly width x 4 bytes.
    const std::uint8_t* person = layers.frame + size_t(y) * size_t(layers.frameStride);
    const std::uint8_t* behind = layers.background + size_t(y) * size_t(layers.width) * 4;
    std::uint8_t* out = layers.output + size_t(y) * size_t(layers.width) * 4;
    for (int x = 0; x < layers.width; ++x) {
        const Sample& s = xs[size_t(x)];
        float probability = maskRow[s.first] + s.weight * (maskRow[s.second] - maskRow[s.first]);
        int kept = personWeight(probability);
        for (int c = 0; c < 3; ++c) {
            // Adding 128 before the shift rounds, and a weight of 256 returns the person's byte
            // exactly.
            int mixed = person[4 * x + c] * kept + behind[4 * x + c] * (256 - kept) + 128;
            out[4 * x + c] = std::uint8_t(mixed >> 8);
        }
        out[4 * x + 3] = 255;
    }
}

} // namespace

// Only the upright form of the picture is stored, so fit reads its native rows as they are.
BackdropCompositor::BackdropCompositor(gfx::Image background) : background_(background.upright()) {}

foundation::Result<std::shared_ptr<const BackdropCompositor::Pixels>>
BackdropCompositor::fittedBackground(int width, int height) {
    // The lock is held through fit, so frames of a new size wait for one fit instead of each
    // fitting. The returned pointer stays valid after fitted_ is replaced.
    std::lock_guard lock(fittedMutex_);
    if (width == fittedWidth_ && height == fittedHeight_ && fitted_)
        return fitted_;
    auto fitted = fit(width, height);
    if (!fitted)
        return fitted.error();
    fitted_ = fitted.value();
    fittedWidth_ = width;
    fittedHeight_ = height;
    return fitted_;
}

foundation::Result<std::shared_ptr<const BackdropCompositor::Pixels>>
BackdropCompositor::fit(int width, int height) const {
    if (background_.isEmpty())
        return compositingError(5, "No background picture");
    const int iw = background_.pixelWidth(), ih = background_.pixelHeight();
    // A 1000 x 500 background on a 400 x 400 frame scales by max(0.4, 0.8) = 0.8 to 800 x 400, and
    // the crop starts 200 pixels in. The 1e-6 keeps an exact product from rounding up a pixel.
    const double scale = std::max(double(width) / iw, double(height) / ih);
    const int scaledWidth = std::max(width, int(std::ceil(iw * scale - 1e-6)));
    const int scaledHeight = std::max(height, int(std::ceil(ih * scale - 1e-6)));
    cv::Mat source(ih, iw, CV_8UC4, const_cast<std::uint8_t*>(background_.nativeData()),
                   size_t(background_.nativeBytesPerRow()));
    cv::Mat scaled;
    // Area averaging when shrinking, bilinear when enlarging.
    cv::resize(source, scaled, cv::Size(scaledWidth, scaledHeight), 0, 0,
               scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    const cv::Rect centered((scaledWidth - width) / 2, (scaledHeight - height) / 2, width, height);
    auto fitted = std::make_shared<Pixels>(size_t(width) * size_t(height) * 4, 0);
    cv::Mat fittedRows(height, width, CV_8UC4, fitted->data());
    scaled(centered).copyTo(fittedRows);
    return std::shared_ptr<const Pixels>(std::move(fitted));
}

foundation::Result<gfx::Image> BackdropCompositor::compose(const gfx::Image& frame,
                                                           const std::vector<float>& probabilities,
                                                           int side) {
    // A grid whose size is not side x side is refused, along with an empty frame or a side of zero
    // or less.
    if (frame.isEmpty() || side <= 0 || probabilities.size() != size_t(side) * size_t(side))
        return compositingError(6, "Nothing to compose");
    const int width = frame.pixelWidth(), height = frame.pixelHeight();
    auto background = fittedBackground(width, height);
    if (!background)
        return background.error();
    // Every byte is written below; memory a recycled frame let go of spares
    // mapping and clearing fresh pages for each frame.
    auto output = gfx::PixelStoragePool::takeForOverwrite(size_t(width) * size_t(height) * 4);
    const Layers layers{frame.nativeData(), frame.nativeBytesPerRow(), background.value()->data(),
                        output.data(), width};
    const auto xs = samplesAlong(width, side);
    const auto ys = samplesAlong(height, side);
    // All rows on the calling thread: a video's frames are composed side
    // by side, and bands of rows on top only queue up behind each other.
    std::vector<float> maskRow(static_cast<size_t>(side));
    // Blending two grid rows into maskRow first leaves composeRow only the horizontal step, giving
    // bilinear interpolation with side blends per row instead of per pixel.
    for (int y = 0; y < height; ++y) {
        const Sample& s = ys[size_t(y)];
        const float* above = probabilities.data() + size_t(s.first) * size_t(side);
        const float* below = probabilities.data() + size_t(s.second) * size_t(side);
        for (int x = 0; x < side; ++x)
            maskRow[size_t(x)] = above[x] + s.weight * (below[x] - above[x]);
        composeRow(layers, y, maskRow.data(), xs);
    }
    // The packed stride matches the layout composeRow wrote.
    return gfx::Image::fromNativePixels(width, height, width * 4, std::move(output));
}

} // namespace lumora::vision
