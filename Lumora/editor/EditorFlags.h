#pragma once

namespace lumora {

// Editor flags shared by every editor screen of the run; no screen resets
// them when it is made, so they carry from one editor to the next.
// A sticker has been placed on an overlay since the last export.
extern bool isStickerAdded;
// A text object has been placed on an overlay since the last export.
extern bool isTextAdded;
// A background from the backgrounds strip is applied.
extern bool isFrameApplied;

} // namespace lumora
