#pragma once

namespace lumora {

// Part of the app module as it ships, though no screen or engine creates one.
class VideoHelper {};

} // namespace lumora
