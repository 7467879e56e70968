/*
 * Builds HEIC test files in memory with libheif. The stored bitmap becomes an interleaved 8-bit
 * RGB image, which is encoded as HEVC at quality 95 with the fixture's orientation passed as an
 * encoding option. An EXIF block carrying only an orientation tag can be added, and the file is
 * written through a callback that appends to a byte vector. writeHeic saves those bytes to disk,
 * and uprightHeicPicture gives the picture a reader is expected to show for the same fixture.
 */
#include "testing/HeicFixtures.h"

#include "gfx/HeifHandles.h"
#include "testing/TestFiles.h"

#include <cstring>

namespace lumora::testing {

namespace {

namespace heif = gfx::heif;
using heif::succeeded;

// The stored bitmap as an opaque RGB picture for the encoder.
heif::Image rgbPicture(const gfx::Image& stored) {
    int width = stored.pixelWidth(), height = stored.pixelHeight();
    heif_image* raw = nullptr;
    if (!succeeded(heif_image_create(width, height, heif_colorspace_RGB,
                                     heif_chroma_interleaved_RGB, &raw)))
        return nullptr;
    // From here heif::Image owns the raw image, so each early return below frees it; a failed
    // create returns before anything needs freeing.
    heif::Image picture(raw);
    // One interleaved plane at 8 bits per channel holds all three colours.
    if (!succeeded(heif_image_add_plane(raw, heif_channel_interleaved, width, height, 8)))
        return nullptr;
    int stride = 0;
    // libheif may pad rows, so each destination row starts at y * stride rather than at y * width
    // * 3.
    std::uint8_t* rows = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    std::vector<std::uint8_t> rgba = stored.straightRgbaPixels();
    // Copies the first three bytes of each four-byte straight RGBA pixel and drops alpha; in a
    // 4-wide image, pixel (2, 1) is read from offset (1 * 4 + 2) * 4 = 24.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(rows + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 3,
                        rgba.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4,
                        3);
    return picture;
}

// A big-endian TIFF block whose first directory holds only the orientation.
std::vector<std::uint8_t> exifWithOrientation(gfx::ImageOrientation orientation) {
    auto code = std::uint8_t(gfx::exifCode(orientation));
    // 26 bytes in all: 8 of header, 2 for the entry count, 12 for the entry and 4 for the
    // next-directory offset. The SHORT value sits big-endian in the first two bytes of the entry's
    // 4-byte value field.
    return {'M',  'M',  0, 42, 0, 0, 0, 8,                // header, directory at 8
            0,    1,                                      // one entry
            0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, code, 0, 0, // orientation, SHORT, 1 value
            0,    0,    0, 0};                            // no next directory
}

heif_error appendTo(heif_context*, const void* data, size_t size, void* bytes) {
    // The user pointer is the address that heicBytes passes to heif_context_write, its output
    // vector.
    auto* out = static_cast<std::vector<std::uint8_t>*>(bytes);
    auto* from = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), from, from + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

} // namespace

std::vector<std::uint8_t> heicBytes(const HeicFixture& fixture) {
    heif::Context context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (!context || !succeeded(heif_context_get_encoder_for_format(
                        context.get(), heif_compression_HEVC, &rawEncoder)))
        return {};
    heif::Encoder encoder(rawEncoder);
    // Quality 95 of 100 keeps the lossy copy close to the stored bitmap.
    heif_encoder_set_lossy_quality(rawEncoder, 95);
    heif::Image picture = rgbPicture(fixture.stored);
    heif::EncodingOptions options(heif_encoding_options_alloc());
    if (!picture || !options)
        return {};
    // The encoder keeps the bitmap as given and writes irot/imir boxes.
    options->image_orientation = heif_orientation(gfx::exifCode(fixture.orientation));
    heif_image_handle* rawHandle = nullptr;
    // Encoding comes before the EXIF step because that metadata is attached to the handle this
    // call returns.
    if (!succeeded(heif_context_encode_image(context.get(), picture.get(), rawEncoder,
                                             options.get(), &rawHandle)))
        return {};
    heif::ImageHandle handle(rawHandle);
    if (fixture.exifOrientation) {
        auto exif = exifWithOrientation(*fixture.exifOrientation);
        if (!succeeded(heif_context_add_exif_metadata(context.get(), rawHandle, exif.data(),
                                                      int(exif.size()))))
            return {};
    }
    std::vector<std::uint8_t> bytes;
    // Writer interface version 1; appendTo receives &bytes as its user pointer and grows the
    // vector with each chunk.
    heif_writer writer{1, appendTo};
    if (!succeeded(heif_context_write(context.get(), &writer, &bytes)))
        return {};
    return bytes;
}

bool writeHeic(const std::string& path, const HeicFixture& fixture) {
    auto bytes = heicBytes(fixture);
    // heicBytes reports every failure as an empty vector, so emptiness is the only failure signal
    // here.
    if (bytes.empty())
        return false;
    writeFile(path, std::string(bytes.begin(), bytes.end()));
    return true;
}

gfx::Image uprightHeicPicture(const HeicFixture& fixture) {
    // Only the container orientation is applied, with the bitmap's scale kept; exifOrientation
    // plays no part in the expected picture.
    return fixture.stored.withScale(fixture.stored.scale(), fixture.orientation).upright();
}

} // namespace lumora::testing
