/*
 * Turns a video's soundtrack into a mono 16-bit AIFF file in the temporary folder.
 * extractSoundtrack waits for a turn at the working files and starts exportSoundtrack to write
 * "out.m4a". The export's completion hands the ended session to convertExportedSoundtrack, which
 * checks the export's status, then runs the converter (convertAudioFile unless one is given) into
 * a file beside the final name and swaps it in. convertAudioFile opens both files through
 * ExtAudioFile and sets the same client format on each. transferAudio then pumps frames between
 * them, and finish closes both and removes a failed output.
 */
#include "engine/SoundtrackExtraction.h"

#include "engine/SoundtrackExport.h"
#include "engine/WorkingFiles.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "media/Asset.h"
#include "media/AudioFormat.h"
#include "media/ExportSession.h"
#include "media/ExtAudioFile.h"
#include "media/MediaType.h"

#include <vector>

namespace lumora {

using foundation::Error;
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

// The size in bytes of the one transfer buffer; with 2 bytes per mono 16-bit frame it holds 16384
// frames.
constexpr uint32_t transferBytes = 32768;

// Closes both files; a conversion that failed leaves no half-written file.
foundation::Result<void> finish(ExtAudioFile& input, ExtAudioFile& output,
                                const foundation::Url& outputURL,
                                foundation::Result<void> outcome) {
    // The output is closed first and its result kept; the input's close result is ignored.
    auto completed = output.dispose();
    static_cast<void>(input.dispose());
    // A transfer that succeeded still counts as failed when closing the output fails.
    if (outcome)
        outcome = completed;
    // Any failure removes the output; an error from that removal is ignored.
    if (!outcome)
        static_cast<void>(foundation::FileManager::defaultManager().removeItem(outputURL));
    return outcome;
}

// Writes the line to the debug log and gives it as the error.
foundation::Error failed(const std::string& line) {
    log(line);
    return Error{"SoundtrackExtraction", 0, line};
}

} // namespace

foundation::Result<void> transferAudio(const AudioFrameReader& read,
                                       const AudioFrameWriter& write) {
    std::vector<uint8_t> transfer(transferBytes, 0);
    while (true) {
        // The buffer list is rebuilt on each pass, so every read starts from a buffer declaring
        // the full 32768 bytes, whatever the previous read left in it.
        media::AudioBufferList buffers{{media::AudioBuffer{1, transferBytes, transfer.data()}}};
        // The request is reset to 32768 / 2 = 16384 frames on each pass; read lowers it to what it
        // delivered.
        uint32_t frames = transferBytes / outputFormat.bytesPerFrame;
        if (auto readOutcome = read(frames, buffers); !readOutcome)
            return readOutcome;
        // Zero frames ends the loop with success, so a reader that delivers nothing on its first
        // call leaves an empty but valid file.
        if (frames == 0)
            return {};
        if (auto written = write(frames, buffers); !written)
            return written;
    }
}

foundation::Result<void> convertAudioFile(const foundation::Url& inputURL,
                                          const foundation::Url& outputURL) {
    auto input = ExtAudioFile::openUrl(inputURL);
    if (!input)
        return input.error();
    auto output =
        ExtAudioFile::createWithUrl(outputURL, ExtAudioFile::FileType::Aiff, outputFormat, true);
    if (!output) {
        // finish needs both files, so when the output cannot be created, the input that is already
        // open is closed here.
        static_cast<void>(input.value()->dispose());
        return output.error();
    }
    ExtAudioFile& reader = *input.value();
    ExtAudioFile& writer = *output.value();
    // Without the client format the reads would deliver something else than
    // the file holds, so a refusal ends the conversion.
    auto accepted = reader.setClientDataFormat(outputFormat);
    if (accepted)
        accepted = writer.setClientDataFormat(outputFormat);
    if (!accepted)
        return finish(reader, writer, outputURL, accepted);

    // The lambdas hold references to reader and writer, which stay open until finish below closes
    // them.
    auto outcome = transferAudio(
        [&reader](uint32_t& frames, media::AudioBufferList& buffers) {
            return reader.read(frames, buffers);
        },
        [&writer](uint32_t frames, const media::AudioBufferList& buffers) {
            return writer.write(frames, buffers);
        });
    return finish(reader, writer, outputURL, outcome);
}

foundation::Result<foundation::Url> convertExportedSoundtrack(const media::ExportSession& exporter,
                                                              const foundation::Url& m4aURL,
                                                              const AudioConverter& convert) {
    // Any status but Completed fails before the converter runs, and the log line carries the
    // status and its error.
    if (exporter.status() != media::ExportSession::Status::Completed)
        return failed("Soundtrack extraction failed: the export ended " +
                      media::toString(exporter.status()) + " (" +
                      foundation::describe(exporter.error()) + ")");
    auto& files = foundation::FileManager::defaultManager();
    auto outputURL = foundation::Url::fileUrl(files.temporaryDirectory().path() + "outAudio.mp3");
    // The picked video may be the last extraction's file itself: the new one
    // is written beside it and takes its name only once complete.
    auto besideURL = files.replacementUrl(outputURL);
    // The converter writes only to the beside file; outputURL is touched only by replaceItem, and
    // only after the conversion succeeded.
    auto converted = convert ? convert(m4aURL, besideURL) : convertAudioFile(m4aURL, besideURL);
    if (converted)
        converted = files.replaceItem(outputURL, besideURL);
    // A failed conversion or replacement removes whatever was written beside the final file.
    if (!converted) {
        if (files.fileExists(besideURL))
            (void)files.removeItem(besideURL);
        return failed("Soundtrack extraction failed: " + m4aURL.lastPathComponent() +
                      " could not be converted to " + outputURL.lastPathComponent() + " (" +
                      converted.error().description() + ")");
    }
    return outputURL;
}

void extractSoundtrack(const std::optional<foundation::Url>& videoUrl,
                       std::function<void(foundation::Result<foundation::Url>)> completion) {
    // With no video the completion runs at once on the caller's thread, before any turn is taken.
    if (!videoUrl) {
        completion(failed("Soundtrack extraction failed: no video was picked"));
        return;
    }
    // "out.m4a" and "outAudio.mp3" stay this extraction's until its
    // completion has returned.
    WorkingFiles::whenFree("The soundtrack extraction", [url = *videoUrl, completion](
                                                            std::shared_ptr<WorkingFiles> turn) {
        auto session = exportSoundtrack(
            url, [completion, turn](std::shared_ptr<media::ExportSession> exporter) {
                auto m4aURL = exporter->outputUrl().value_or(foundation::Url());
                completion(convertExportedSoundtrack(*exporter, m4aURL));
                turn->release();
            });
        // Only this branch reports a failed start; the turn is released right after, on the thread
        // that waited for it.
        if (!session) {
            completion(session.error());
            turn->release();
        }
    });
}

bool hasSoundtrack(const foundation::Url& videoUrl) {
    auto asset = media::Asset::make(videoUrl);
    // An asset that could not be made counts as having no soundtrack.
    return asset && !asset->tracks(media::MediaType::Audio).empty();
}

} // namespace lumora
