/*
 * Writes a small music folder for library tests. It holds an MP3 copied from the app bundle, whose
 * leading ID3 tag is replaced by a fresh ID3v2.3 tag with a title and artist. Beside it go a WAV
 * tone, a file that only starts like FLAC, and a one-byte cover file. write returns the three song
 * URLs, or none as soon as any step fails, including when the bundled song is missing.
 */
#include "testing/MusicFolderFixture.h"

#include "foundation/Bundle.h"
#include "testing/AudioFixtures.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumora::testing::music_fixture {

namespace {

// Syncsafe form keeps seven bits per byte with the high bit clear: 200 becomes the bytes 0, 0, 1,
// 72.
std::string syncsafe(size_t size) {
    return {char((size >> 21) & 0x7f), char((size >> 14) & 0x7f), char((size >> 7) & 0x7f),
            char(size & 0x7f)};
}

std::string textFrame(const std::string& id, const std::string& text) {
    // The frame size counts the encoding byte plus the text, so "Night Drive" gives 12; it is
    // written as a plain big-endian 32-bit number.
    size_t size = text.size() + 1; // the encoding byte
    std::string frame = id;
    frame += {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    // Two zero flag bytes complete the 10-byte frame header.
    frame += std::string(2, '\0');
    frame += '\0'; // ISO-8859-1
    return frame + text;
}

// The MP3's own data without any ID3 tag it starts with.
std::string withoutTag(const std::string& bytes) {
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0)
        return bytes;
    size_t size = 0;
    // Bytes 6 to 9 hold the tag's size in syncsafe form, not counting the 10-byte header.
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (static_cast<unsigned char>(bytes[size_t(i)]) & 0x7f);
    // Flag 0x10 in byte 5 announces a 10-byte footer, which is skipped as well; a tag that covers
    // the whole file leaves an empty result.
    size_t skip = 10 + size + ((bytes[5] & 0x10) ? 10 : 0);
    return skip < bytes.size() ? bytes.substr(skip) : std::string();
}

// Copies an MP3 with a title and artist tag in front.
bool writeTaggedMp3(const foundation::Url& from, const foundation::Url& to,
                    const std::string& title, const std::string& artist) {
    std::ifstream in(from.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return false;
    std::string frames = textFrame("TIT2", title) + textFrame("TPE1", artist);
    // "ID3", version 3.0 and no flags, then the syncsafe size of the frames alone.
    std::string tag = std::string("ID3\x03\x00\x00", 6) + syncsafe(frames.size()) + frames;
    // Creates the destination's parent folder, such as Albums, before writing.
    std::filesystem::create_directories(std::filesystem::path(to.path()).parent_path());
    return writeBytes(to, tag + withoutTag(bytes));
}

// The app song the tagged MP3 is made from.
std::optional<foundation::Url> sourceSong() {
    return foundation::Bundle::main().url("Action", "mp3");
}

} // namespace

std::optional<Folder> write(const std::string& root) {
    auto song = sourceSong();
    if (!song)
        return std::nullopt;
    Folder folder{foundation::Url::fileUrl(root + "/Albums/Night Drive.mp3"),
                  foundation::Url::fileUrl(root + "/tone.wav"),
                  foundation::Url::fileUrl(root + "/broken.flac")};
    std::filesystem::create_directories(root);
    if (!writeTaggedMp3(*song, folder.tagged, "Night Drive", "The Testers"))
        return std::nullopt;
    if (!writeWav(folder.untagged, 44100, makeTone(2, 44100, toneSeconds, toneHertz)))
        return std::nullopt;
    // Starts with the FLAC marker but holds nothing decodable after it.
    if (!writeBytes(folder.broken, "fLaC but nothing more"))
        return std::nullopt;
    // Not a song at all: left out of the library.
    if (!writeBytes(foundation::Url::fileUrl(root + "/cover.jpg"), "x"))
        return std::nullopt;
    return folder;
}

} // namespace lumora::testing::music_fixture
