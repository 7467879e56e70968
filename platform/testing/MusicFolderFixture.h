#pragma once

#include "foundation/Url.h"

#include <optional>
#include <string>

// A music folder as a user keeps one: a tagged MP3 (one of the app's songs
// with an ID3 tag of our own) in a subfolder, an untagged WAV tone, and a
// file that only pretends to be a song.
namespace lumora::testing::music_fixture {

struct Folder {
    foundation::Url tagged;
    foundation::Url untagged;
    foundation::Url broken;
};

constexpr double toneHertz = 660;
constexpr double toneSeconds = 0.6;

// Writes the folder under `root`; nothing when a file could not be written.
std::optional<Folder> write(const std::string& root);

} // namespace lumora::testing::music_fixture
