#include "engine/SoundtrackExtraction.h"

#include "engine/SoundtrackExport.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "media/ExportSession.h"
#include "media/ExtAudioFile.h"

#include <vector>

namespace lumora {

using foundation::log;
using media::AudioStreamDescription;
using media::ExtAudioFile;

namespace {

// Signed 16-bit big-endian linear PCM, mono, 44 100 Hz (flags 6: big-endian
// and signed integer, not packed).
const AudioStreamDescription outputFormat{44100.0,
                                          AudioStreamDescription::formatLinearPcm,
                                          AudioStreamDescription::flagIsBigEndian |
                                              AudioStreamDescription::flagIsSignedInteger,
                                          2,
                                          1,
                                          2,
                                          1,
                                          16,
                                          0};

constexpr uint32_t transferBytes = 32768;

} // namespace

bool convertAudio(const foundation::Url& inputURL, const foundation::Url& outputURL) {
    auto input = ExtAudioFile::openUrl(inputURL);
    if (!input)
        return false;
    auto output =
        ExtAudioFile::createWithUrl(outputURL, ExtAudioFile::FileType::Aiff, outputFormat, true);
    if (!output) {
        input.value()->dispose();
        return false;
    }
    // Without the client format the reads would deliver something else than
    // the file holds, so a refusal ends the conversion.
    if (input.value()->setClientDataFormat(outputFormat) ||
        output.value()->setClientDataFormat(outputFormat)) {
        output.value()->dispose();
        input.value()->dispose();
        return false;
    }

    std::vector<uint8_t> transfer(transferBytes, 0);
    while (true) {
        media::AudioBufferList buffers{{media::AudioBuffer{1, transferBytes, transfer.data()}}};
        uint32_t frames = transferBytes / outputFormat.bytesPerFrame;
        input.value()->read(frames, buffers);
        if (frames == 0)
            break;
        output.value()->write(frames, buffers);
    }
    output.value()->dispose();
    input.value()->dispose();
    return true;
}

std::optional<foundation::Url> convertExportedSoundtrack(const media::ExportSession& exporter,
                                                         const foundation::Url& m4aURL) {
    if (exporter.status() != media::ExportSession::Status::Completed) {
        log("Soundtrack extraction failed: the export ended " + media::toString(exporter.status()) +
            " (" + foundation::describe(exporter.error()) + ")");
        return std::nullopt;
    }
    auto& files = foundation::FileManager::defaultManager();
    auto outputURL = foundation::Url::fileUrl(files.temporaryDirectory().path() + "outAudio.mp3");
    if (files.fileExists(outputURL))
        (void)files.removeItem(outputURL);
    if (!convertAudio(m4aURL, outputURL)) {
        log("Soundtrack extraction failed: " + m4aURL.lastPathComponent() +
            " could not be converted to " + outputURL.lastPathComponent());
        return std::nullopt;
    }
    return outputURL;
}

void extractSoundtrack(const std::optional<foundation::Url>& videoUrl,
                       std::function<void(std::optional<foundation::Url>)> completion) {
    if (!videoUrl) {
        log("Soundtrack extraction failed: no video was picked");
        completion(std::nullopt);
        return;
    }
    auto session =
        exportSoundtrack(*videoUrl, [completion](std::shared_ptr<media::ExportSession> exporter) {
            auto m4aURL = exporter->outputUrl().value_or(foundation::Url());
            completion(convertExportedSoundtrack(*exporter, m4aURL));
        });
    if (!session)
        completion(std::nullopt);
}

} // namespace lumora
