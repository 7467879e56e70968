// A rectangle cut out of a picture, as a blurred background is cut back to
// the picture it came from.

#include "imaging/FilterKeys.h"
#include "imaging/FilterRegistry.h"
#include "imaging/PixelKernels.h"

#include <cstring>

namespace lumora::imaging {

namespace {

// The rectangle (x, y, width, height in the filter's coordinates, origin
// bottom left) as whole pixels of the input, origin top left, inside it.
gfx::Rect cropArea(gfx::Size input, const Vector& rectangle) {
    gfx::Rect flipped(rectangle.x(), input.height - (rectangle.y() + rectangle.w()), rectangle.z(),
                      rectangle.w());
    gfx::Rect area =
        flipped.standardized().integral().intersection(gfx::Rect(0, 0, input.width, input.height));
    return area.isEmpty() ? gfx::Rect() : area;
}

gfx::Image crop(const FilterRequest& request) {
    gfx::Rect area = cropArea(gfx::Size{double(request.width()), double(request.height())},
                              request.vector(kInputRectangleKey));
    Bitmap out(int(area.width()), int(area.height()));
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.row(y), imageRow(request.input(), int(area.y()) + y) + int(area.x()) * 4,
                    size_t(out.width) * 4);
    return std::move(out).toImage();
}

} // namespace

void registerCrop(FilterRegistry& registry) {
    // A huge rectangle by default: the whole picture.
    FilterParameter rectangle =
        vectorParameter(kInputRectangleKey, {-8.5e37, -8.5e37, 1.7e38, 1.7e38});
    size_t rectangleIndex = 1;
    registry.add({"CICrop",
                  {inputImageParameter(), rectangle},
                  crop,
                  [rectangleIndex](gfx::Size input, const std::vector<ParameterValue>& values) {
                      return cropArea(input, std::get<Vector>(values[rectangleIndex]));
                  }});
}

} // namespace lumora::imaging
