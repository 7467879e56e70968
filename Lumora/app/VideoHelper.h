#pragma once

namespace lumora {

// Kept from an earlier design; nothing creates one.
class VideoHelper {};

} // namespace lumora
