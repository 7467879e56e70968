#include "editor/FilterPictures.h"

#include "foundation/Log.h"
#include "imaging/Context.h"
#include "imaging/Filter.h"
#include "imaging/Picture.h"
#include "media/VideoComposition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumora {

namespace {

// The vignette's stock circle sits near a corner and leaves most of a
// picture black; centred, reaching most of the way to the corners, it
// darkens the edges as a vignette should.
void centerVignette(imaging::Filter& filter, const std::string& filterName,
                    const gfx::Rect& extent) {
    if (filterName != "CIVignetteEffect" || extent.width() <= 0 || extent.height() <= 0)
        return;
    double halfDiagonal = std::hypot(extent.width(), extent.height()) / 2;
    auto centered = filter.setValue("inputCenter", imaging::Vector{extent.midX(), extent.midY()});
    auto reach = filter.setValue("inputRadius", 0.8 * halfDiagonal);
    if (!centered || !reach)
        foundation::log("The vignette keeps its stock circle: it takes no centre or radius");
}

// A video frame has no transparency: what a filter leaves see-through shows
// black there, so the thumbnail shows it black too.
gfx::Image overBlack(const gfx::Image& picture) {
    std::vector<std::uint8_t> rgba = picture.rgbaPixels();
    for (std::size_t alpha = 3; alpha < rgba.size(); alpha += 4)
        rgba[alpha] = 255;
    return gfx::Image::fromPixels(picture.pixelWidth(), picture.pixelHeight(), rgba,
                                  picture.scale());
}

} // namespace

std::optional<gfx::Image> filteredThumbnail(const std::string& filterName,
                                            const gfx::Image& picture,
                                            const imaging::Context& context) {
    auto filter = imaging::Filter::make(filterName);
    if (!filter || picture.isEmpty())
        return std::nullopt;
    imaging::Picture source = imaging::Picture::fromImage(picture);
    centerVignette(*filter, filterName, source.extent());
    filter->setInputImage(source);
    std::optional<imaging::Picture> output = filter->outputImage();
    if (!output)
        return std::nullopt;
    std::optional<gfx::Image> rendered = context.render(*output);
    if (!rendered)
        return std::nullopt;
    return overBlack(*rendered);
}

std::optional<gfx::Image> filteredFrame(const std::string& filterName, const gfx::Image& frame,
                                        const imaging::Context& context) {
    // A filter object per frame: the player and the export render frames
    // at the same time.
    auto filter = imaging::Filter::make(filterName);
    if (!filter || frame.isEmpty())
        return std::nullopt;
    imaging::Picture source = imaging::Picture::fromImage(frame);
    centerVignette(*filter, filterName, source.extent());
    filter->setInputImage(source.clampedToExtent());
    std::optional<imaging::Picture> output = filter->outputImage();
    if (!output)
        return std::nullopt;
    return context.render(*output, source.extent());
}

std::shared_ptr<media::VideoComposition>
filteringComposition(const std::shared_ptr<media::Asset>& asset, const std::string& filterName) {
    auto composition = media::VideoComposition::withHandler(
        asset, [filterName](media::VideoCompositionRequest& request) {
            static const imaging::Context renderer;
            if (auto frame = filteredFrame(filterName, request.sourceImage(), renderer))
                request.finish(*frame);
        });
    composition->setHandlesFramesIndependently(true);
    return composition;
}

} // namespace lumora
