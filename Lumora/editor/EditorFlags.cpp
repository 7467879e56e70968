/*
 * Gives the three shared editor flags their storage, each starting false.
 */
#include "editor/EditorFlags.h"

namespace lumora {

bool isStickerAdded = false;
bool isTextAdded = false;
bool isFrameApplied = false;

} // namespace lumora
