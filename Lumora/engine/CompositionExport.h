#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "media/ExportSession.h"
#include "media/FileType.h"

#include <functional>
#include <memory>
#include <optional>

namespace lumora::media {
class Asset;
class Composition;
class VideoComposition;
} // namespace lumora::media

namespace lumora {

// What one export writes: a composition (or a plain asset) in a preset, to
// a file of a declared type.
struct ExportRequest {
    std::shared_ptr<media::Composition> composition;
    std::shared_ptr<media::Asset> asset; // when there is no composition
    media::ExportSession::Preset preset = media::ExportSession::Preset::HighestQuality;
    std::optional<media::FileType> fileType;
    foundation::Url outputUrl;
    bool optimizeForNetworkUse = false;
    std::shared_ptr<const media::VideoComposition> videoComposition;
};

// The one way the app's engines and screens export a composition and hear
// of its end: the session is set up from the request, started, and handed
// back once it has ended, on the queue the caller asks for.
class CompositionExport {
public:
    enum class ReportOn { ExportQueue, MainQueue };
    using Ended = std::function<void(const std::shared_ptr<media::ExportSession>&)>;

    // Starts the export and returns its session; `ended` runs exactly once,
    // with the session, when the export has ended. When no session can be
    // made, the error and `ended` never runs.
    [[nodiscard]] static foundation::Result<std::shared_ptr<media::ExportSession>>
    start(const ExportRequest& request, ReportOn reportOn, Ended ended);

    // The output URL of a session that completed; otherwise why it did not
    // (its own error, or one naming the status it ended in).
    [[nodiscard]] static foundation::Result<foundation::Url>
    outcome(const media::ExportSession& session);
};

} // namespace lumora
