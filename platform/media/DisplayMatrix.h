#pragma once

// Internal to the media module (FFmpeg types).

#include "gfx/AffineTransform.h"

struct AVStream;

namespace lumora::media {

// Writes a track's transform as the stream's display matrix (16.16 fixed
// point for a, b, c, d, tx, ty and 2.30 for the last column). The identity
// is written as no matrix at all.
void attachDisplayMatrix(AVStream* stream, const gfx::AffineTransform& transform);

} // namespace lumora::media
