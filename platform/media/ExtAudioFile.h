#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "media/AudioFormat.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace lumora::media {

// An audio file read or written through a client format: reads convert the
// file's audio (any codec, rate and channel count) into the client format,
// mixing down and resampling as needed. Files are created as AIFF holding
// interleaved big-endian 16-bit linear PCM.
class ExtAudioFile {
public:
    enum class FileType { Aiff };

    ~ExtAudioFile();
    ExtAudioFile(const ExtAudioFile&) = delete;
    ExtAudioFile& operator=(const ExtAudioFile&) = delete;

    // The client format starts as 32-bit float, interleaved, at the file's
    // own rate and channel count.
    static foundation::Result<std::unique_ptr<ExtAudioFile>> openUrl(const foundation::Url& url);
    // Fails when a file exists there and eraseExisting is false.
    static foundation::Result<std::unique_ptr<ExtAudioFile>>
    createWithUrl(const foundation::Url& url, FileType type,
                  const AudioStreamDescription& fileFormat, bool eraseExisting);

    const AudioStreamDescription& fileDataFormat() const { return fileFormat_; }
    const AudioStreamDescription& clientDataFormat() const { return clientFormat_; }
    // Reading: interleaved linear PCM, 16-bit signed integer (either byte
    // order) or 32-bit float. Writing: the file's own format.
    [[nodiscard]] foundation::Result<void>
    setClientDataFormat(const AudioStreamDescription& format);

    // frameCount: in, the frames wanted; out, the frames delivered (0 at the
    // end). Delivers no more than the first buffer holds.
    [[nodiscard]] foundation::Result<void> read(uint32_t& frameCount, AudioBufferList& buffers);
    [[nodiscard]] foundation::Result<void> write(uint32_t frameCount,
                                                 const AudioBufferList& buffers);
    // Completes a written file and closes either kind; later calls do nothing.
    foundation::Result<void> dispose();

private:
    struct Reader;
    struct Writer;
    ExtAudioFile() = default;

    foundation::Url url_;
    AudioStreamDescription fileFormat_;
    AudioStreamDescription clientFormat_;
    std::unique_ptr<Reader> reader_;
    std::unique_ptr<Writer> writer_;
};

} // namespace lumora::media
