#include "media/ContainerOutput.h"

namespace lumora::media {

foundation::Result<ffmpeg::OutputContext> createContainerOutput(const std::string& path,
                                                                const std::string& muxer) {
    if (path.empty())
        return foundation::Error{"media.output", 1, "No file to write."};
    AVFormatContext* raw = nullptr;
    int status = avformat_alloc_output_context2(&raw, nullptr, muxer.c_str(), nullptr);
    if (status < 0 || !raw)
        return foundation::Error{"media.output", 2, "No muxer named " + muxer + "."};
    ffmpeg::OutputContext output(raw);
    // The explicit scheme keeps a name with a colon from naming a protocol.
    std::string address = "file:" + path;
    output->url = av_strdup(address.c_str());
    status = avio_open2(&output->pb, address.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (status < 0)
        return foundation::Error{"media.output", 3,
                                 "The file \"" + path + "\" could not be created (" +
                                     ffmpeg::errorText(status) + ")."};
    return output;
}

} // namespace lumora::media
