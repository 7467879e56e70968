#include "editor/FilterPictures.h"

#include "imaging/Context.h"
#include "imaging/Filter.h"
#include "imaging/Picture.h"
#include "media/VideoComposition.h"

namespace lumora {

std::optional<gfx::Image> filteredThumbnail(const std::string& filterName,
                                            const gfx::Image& picture,
                                            const imaging::Context& context) {
    auto filter = imaging::Filter::make(filterName);
    if (!filter || picture.isEmpty())
        return std::nullopt;
    filter->setInputImage(imaging::Picture::fromImage(picture));
    std::optional<imaging::Picture> output = filter->outputImage();
    if (!output)
        return std::nullopt;
    return context.render(*output);
}

std::optional<gfx::Image> filteredFrame(const std::string& filterName, const gfx::Image& frame,
                                        const imaging::Context& context) {
    // A filter object per frame: the player and the export render frames
    // at the same time.
    auto filter = imaging::Filter::make(filterName);
    if (!filter || frame.isEmpty())
        return std::nullopt;
    imaging::Picture source = imaging::Picture::fromImage(frame);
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
