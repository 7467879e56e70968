#pragma once

// Internal to the media module and the kits (FFmpeg types).

#include "foundation/Error.h"
#include "media/ContainerOutput.h"
#include "media/FfmpegHandles.h"

#include <string>

namespace lumora::media {

// A container written under a hidden name beside its final one. The file
// takes its final name only in commit(), once it is complete and flushed, so
// a failure, a full disk or a killed process never leaves a partial file
// under a name that readers trust. A file never committed is removed; one
// left by a killed process is found by FileManager::removeStaleWriteBesideFiles
// (the hidden name is locked while it is written).
class ContainerFile {
public:
    [[nodiscard]] static foundation::Result<ContainerFile>
    create(const std::string& path, const std::string& muxer,
           ExistingFile existing = ExistingFile::Replace);

    ContainerFile() = default;
    ContainerFile(ContainerFile&& other) noexcept;
    ContainerFile& operator=(ContainerFile&& other) noexcept;
    ContainerFile(const ContainerFile&) = delete;
    ContainerFile& operator=(const ContainerFile&) = delete;
    ~ContainerFile();

    AVFormatContext* get() const { return output_.get(); }
    AVFormatContext* operator->() const { return output_.get(); }
    explicit operator bool() const { return output_ != nullptr; }

    // Closes the written file (its last bytes reach the disk or the error is
    // returned) and gives it its final name.
    [[nodiscard]] foundation::Result<void> commit();
    // Closes and removes the file; the final name is left as it was.
    void discard();

private:
    ffmpeg::OutputContext output_;
    std::string finalPath_;
    std::string writingPath_;
    ExistingFile existing_ = ExistingFile::Replace;
    int lock_ = -1;
};

} // namespace lumora::media
