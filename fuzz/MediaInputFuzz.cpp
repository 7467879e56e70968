// Feeds arbitrary bytes, as a picked video file, through what the app reads
// first: the asset's tracks, every sample of them decoded, the soundtrack as
// the sample reversal opens it, and the frame reversal's whole reading side.

#include "AVUtilities/AVUtilities.h"
#include "FuzzWorkFolder.h"
#include "foundation/Url.h"
#include "media/Asset.h"
#include "media/AssetReader.h"
#include "media/AssetReaderTrackOutput.h"
#include "media/AssetTrack.h"
#include "media/AudioFile.h"
#include "media/PcmBuffer.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

using namespace lumora;

namespace {

// The soundtrack as the sample reversal reads it, with the same bound a
// one-minute picture gives it.
constexpr int64_t longestSoundFrames = 61 * 48000;

void readEveryTrack(const std::shared_ptr<media::Asset>& asset) {
    for (auto type : {media::MediaType::Video, media::MediaType::Audio}) {
        for (const auto& track : asset->tracks(type)) {
            (void)track->naturalSize();
            (void)track->preferredTransform();
            (void)track->timeRange();
            auto reader = media::AssetReader::make(asset);
            if (!reader)
                continue;
            media::ReaderOutputSettings settings;
            if (type == media::MediaType::Audio) {
                settings.sampleRate = 44100;
                settings.channelCount = 1;
            }
            auto output = media::AssetReaderTrackOutput::make(track, settings);
            reader.value()->addOutput(output);
            if (reader.value()->startReading())
                while (output->copyNextSampleBuffer()) {
                }
        }
    }
}

void readSoundtrack(const foundation::Url& url) {
    auto file = media::AudioFile::openForReading(url);
    if (!file)
        return;
    int64_t length = file.value()->length();
    if (length <= 0 || length > longestSoundFrames)
        return;
    auto buffer = media::PcmBuffer::make(file.value()->processingFormat(), uint32_t(length));
    if (buffer)
        (void)file.value()->read(*buffer);
}

void reverseFrames(const std::shared_ptr<media::Asset>& asset) {
    auto output = FuzzWorkFolder::path() / "reversed.mov";
    std::filesystem::remove(output);
    auto reported = std::make_shared<std::promise<void>>();
    AVUtilities::reverseFrames(asset, foundation::Url::fileUrl(output.string()),
                               [reported](const AVUtilities::Outcome&) { reported->set_value(); });
    // A writer that is still finishing reports on its own thread; one that
    // never reports is a fault as much as a crash.
    if (reported->get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        std::abort();
    std::filesystem::remove(output);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto url = FuzzWorkFolder::writeInput(data, size);
    auto asset = media::Asset::make(url);
    readEveryTrack(asset);
    readSoundtrack(url);
    reverseFrames(asset);
    return 0;
}
