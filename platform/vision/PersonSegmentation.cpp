#include "vision/PersonSegmentation.h"

#include "vision/PersonMaskRefiner.h"
#include "vision/SegmentationNetwork.h"
#include "vision/VideoBackgroundReplacement.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>

namespace lumora::vision {

namespace {

// Probabilities stretched back over the picture, as opaque grey pixels in
// the bitmap's native B, G, R, A order. The grid becomes grey levels while
// it is small, so a large photo costs one 8-bit resize and one expansion.
gfx::Image maskImage(std::vector<float>& probabilities, int width, int height) {
    const int side = SegmentationNetwork::inputSide;
    cv::Mat grid(side, side, CV_32F, probabilities.data());
    cv::Mat levels;
    grid.convertTo(levels, CV_8U, 255.0);
    cv::Mat grey;
    cv::resize(levels, grey, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    std::vector<std::uint8_t> bgra(size_t(width) * height * 4);
    cv::Mat merged(height, width, CV_8UC4, bgra.data());
    cv::cvtColor(grey, merged, cv::COLOR_GRAY2BGRA);
    return gfx::Image::fromNativePixels(width, height, width * 4, std::move(bgra));
}

} // namespace

foundation::Result<gfx::Image>
PersonSegmentation::segmentPersonMask(const gfx::Image& picture) const {
    if (picture.isEmpty())
        return foundation::Error{"PersonSegmentation", 3, "No picture to segment"};
    auto network = SegmentationNetwork::shared();
    if (!network)
        return network.error();
    auto probabilities = network.value()->personProbabilities(picture);
    if (!probabilities)
        return probabilities.error();
    int width = picture.pixelWidth(), height = picture.pixelHeight();
    gfx::Image stretched = maskImage(probabilities.value(), width, height);
    double cellSize = double(std::max(width, height)) / SegmentationNetwork::inputSide;
    return PersonMaskRefiner::refine(stretched, picture, cellSize);
}

void PersonSegmentation::replaceVideoBackground(
    const foundation::Url& videoURL, const gfx::Image& backgroundImage,
    VideoBackgroundReplacement::Completion completion) const {
    VideoBackgroundReplacement::make(videoURL, backgroundImage)->start(std::move(completion));
}

} // namespace lumora::vision
