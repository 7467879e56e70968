#pragma once

// Internal to the media module (FFmpeg types).

#include "gfx/AffineTransform.h"

struct AVStream;

namespace lumora::media {

// A display matrix is [a b u; c d v; tx ty w] with a, b, c, d, tx, ty in
// 16.16 fixed point and u, v, w in 2.30, mapping (x, y) to
// (a x + c y + tx, b x + d y + ty): the same layout as a movie's track matrix.

// The transform a stream's display matrix describes; the identity when it
// has none, or one that is no quarter turn or mirror (see DisplayMatrix.cpp).
// movieFile: the container stores a whole track matrix, offset included;
// other containers store only a turn, which is then placed so the turned
// picture lies in the positive quadrant, as a movie's matrix does.
gfx::AffineTransform readDisplayMatrix(const AVStream& stream, bool movieFile);

// Writes a track's transform as the stream's display matrix. The identity
// is written as no matrix at all.
void attachDisplayMatrix(AVStream* stream, const gfx::AffineTransform& transform);

} // namespace lumora::media
