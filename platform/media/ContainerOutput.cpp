/*
 * Opens a muxer output context for a local file. The muxer is found by name alone. Under Refuse
 * the file is created exclusively first. It is then opened for writing through avio with the
 * explicit file scheme and only the file protocol allowed. Each failure becomes an output error
 * naming the step that failed.
 */
#include "media/ContainerOutput.h"

#include "foundation/SystemErrorText.h"
#include "media/OutputError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lumora::media {

namespace {

std::string fileName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// Exclusive creation: the check and the creation are one step, so nothing
// that appeared meanwhile is overwritten.
foundation::Result<void> createNewFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        int code = errno;
        return outputError(OutputError::Create, "Could not create \"" + fileName(path) + "\": " +
                                                    foundation::systemErrorText(code) + ".");
    }
    ::close(fd);
    return {};
}

} // namespace

foundation::Result<ffmpeg::OutputContext>
createContainerOutput(const std::string& path, const std::string& muxer, ExistingFile existing) {
    if (path.empty())
        return outputError(OutputError::NoFile, "No file to write.");
    AVFormatContext* raw = nullptr;
    // A null context also counts as an unknown muxer, even when the status is not negative.
    int status = avformat_alloc_output_context2(&raw, nullptr, muxer.c_str(), nullptr);
    if (status < 0 || !raw)
        return outputError(OutputError::NoMuxer, "No muxer named " + muxer + ".");
    ffmpeg::OutputContext output(raw);
    // Under any other policy avio_open2 opens the file for writing and creates or truncates it.
    if (existing == ExistingFile::Refuse) {
        if (auto created = createNewFile(path); !created)
            return created.error();
    }
    // The explicit scheme keeps a name with a colon from naming a protocol.
    std::string address = "file:" + path;
    output->url = av_strdup(address.c_str());
    AVDictionary* options = nullptr;
    // The allow-list makes avio refuse every protocol except plain files.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    status = avio_open2(&output->pb, address.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (status < 0)
        return outputError(OutputError::Open, "The file \"" + path + "\" could not be created (" +
                                                  ffmpeg::errorText(status) + ").");
    return output;
}

} // namespace lumora::media
