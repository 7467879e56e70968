#pragma once

// Owners for libheif's objects. libheif stays behind gfx: only gfx itself
// and the testing helpers (which write HEIC fixtures) include this.

#include <libheif/heif.h>
#include <memory>

namespace lumora::gfx::heif {

template <auto release> struct Release {
    template <typename T> void operator()(T* object) const { release(object); }
};
using Context = std::unique_ptr<heif_context, Release<heif_context_free>>;
using ImageHandle = std::unique_ptr<heif_image_handle, Release<heif_image_handle_release>>;
using Image = std::unique_ptr<heif_image, Release<heif_image_release>>;
using Encoder = std::unique_ptr<heif_encoder, Release<heif_encoder_release>>;
using DecodingOptions = std::unique_ptr<heif_decoding_options, Release<heif_decoding_options_free>>;
using EncodingOptions = std::unique_ptr<heif_encoding_options, Release<heif_encoding_options_free>>;

inline bool succeeded(const heif_error& error) {
    return error.code == heif_error_Ok;
}

} // namespace lumora::gfx::heif
