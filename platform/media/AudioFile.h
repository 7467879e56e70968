#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "media/AudioFormat.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace lumora::media {

class PcmBuffer;

// An audio file read as float samples, one array per channel, at the file's
// own rate and channel count; or an AAC M4A file being written from such
// samples. A written file is complete once close() returned (or the object
// is gone).
class AudioFile {
public:
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // Any file with an audio track we can decode; its first audio track.
    static foundation::Result<std::unique_ptr<AudioFile>>
    openForReading(const foundation::Url& url);
    // An M4A (MPEG-4 AAC) file; an existing file there is overwritten.
    static foundation::Result<std::unique_ptr<AudioFile>>
    openForWriting(const foundation::Url& url, const AudioSettings& settings);

    const foundation::Url& url() const { return url_; }
    const AudioFormat& processingFormat() const { return format_; }
    // In frames: the whole file when reading, what was written when writing.
    int64_t length() const { return length_; }
    int64_t framePosition() const { return position_; }

    // Fills the buffer from the current position, up to its capacity; its
    // frame length then says how many frames came (0 at the end).
    [[nodiscard]] foundation::Result<void> read(PcmBuffer& buffer);
    // Appends the buffer's frames (its format must be the processing format).
    [[nodiscard]] foundation::Result<void> write(const PcmBuffer& buffer);
    // Finishes a file being written; harmless when reading or closed.
    foundation::Result<void> close();

private:
    struct Reader;
    struct Writer;
    AudioFile() = default;

    foundation::Url url_;
    AudioFormat format_;
    int64_t length_ = 0;
    int64_t position_ = 0;
    std::unique_ptr<Reader> reader_;
    std::unique_ptr<Writer> writer_;
};

} // namespace lumora::media
