/*
 * Reads video test files back through the media module. It gives every stored frame of the first
 * video track as BGRA with its time, and single pixels of such frames. It also gives upright
 * stills at chosen times, from an image generator that applies the track transform.
 */
#include "testing/DecodedPictures.h"

#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/ImageGenerator.h"

namespace lumora::testing {

std::vector<DecodedPicture> readPictures(const foundation::Url& url) {
    std::vector<DecodedPicture> pictures;
    auto asset = media::Asset::make(url);
    auto tracks = asset->tracks(media::MediaType::Video);
    auto reader = media::AssetReader::make(asset);
    // No video track or no reader gives an empty list.
    if (tracks.empty() || !reader)
        return pictures;
    media::ReaderOutputSettings settings;
    settings.pixelFormat = media::PixelFormat::BGRA;
    auto output = media::AssetReaderTrackOutput::make(tracks.front(), settings);
    reader.value()->addOutput(output);
    if (!reader.value()->startReading())
        return pictures;
    // Runs until the output gives no more samples.
    while (auto sample = output->copyNextSampleBuffer())
        pictures.push_back({sample->imageBuffer(), sample->presentationTimeStamp()});
    return pictures;
}

gfx::Rgba8 pixelAt(const media::PixelBuffer& picture, int x, int y) {
    if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height())
        return {};
    // Rows are bytesPerRow apart, which may be more than 4 × width, so the row offset uses it
    // rather than the width; coordinates out of range get a default pixel above.
    const uint8_t* p = picture.planeData(0) + size_t(y) * size_t(picture.bytesPerRow(0)) + 4 * x;
    // Bytes are stored as B, G, R, A, so bytes 2, 1, 0 and 3 give R, G, B and A.
    return {p[2], p[1], p[0], p[3]};
}

std::vector<gfx::Image> uprightPictures(const foundation::Url& url,
                                        const std::vector<media::Time>& times) {
    std::vector<gfx::Image> pictures;
    auto generator = media::ImageGenerator::make(media::Asset::make(url));
    generator->setAppliesPreferredTrackTransform(true);
    for (const auto& time : times) {
        auto image = generator->copyImage(time);
        // A time that fails yields an empty image, which keeps exactly one picture per requested
        // time, in order.
        pictures.push_back(image ? image.value() : gfx::Image());
    }
    return pictures;
}

} // namespace lumora::testing
