/*
 * Sets up an export session from a request, starts it, and hands the session back when it ends, on
 * the export queue or the main queue. outcome then turns an ended session into its output URL or
 * an error.
 */
#include "engine/CompositionExport.h"

#include "foundation/DispatchQueue.h"
#include "media/Asset.h"
#include "media/Composition.h"
#include "media/VideoComposition.h"

namespace lumora {

using media::ExportSession;

namespace {

std::shared_ptr<ExportSession> makeSession(const ExportRequest& request) {
    // A composition wins over an asset when both are set.
    if (request.composition)
        return ExportSession::make(request.composition, request.preset);
    if (request.asset)
        return ExportSession::make(request.asset, request.preset);
    return nullptr;
}

} // namespace

foundation::Result<std::shared_ptr<ExportSession>>
CompositionExport::start(const ExportRequest& request, ReportOn reportOn, Ended ended) {
    auto session = makeSession(request);
    // With neither a composition nor an asset, or when no session is made, the result is error
    // code 1 naming the output file.
    if (!session)
        return foundation::Error{"CompositionExport", 1,
                                 "No export session could be made for " +
                                     request.outputUrl.lastPathComponent()};
    if (request.fileType)
        session->setOutputFileType(*request.fileType);
    session->setOutputUrl(request.outputUrl);
    if (request.optimizeForNetworkUse)
        session->setShouldOptimizeForNetworkUse(true);
    if (request.videoComposition)
        session->setVideoComposition(request.videoComposition);
    // The session hands itself over; it holds no reference to this
    // completion once it has run, so capturing it here makes no cycle.
    session->exportAsynchronously([session, reportOn, ended = std::move(ended)] {
        // Without a callback the export still runs, but nothing reports its end.
        if (!ended)
            return;
        if (reportOn == ReportOn::ExportQueue)
            ended(session);
        else
            foundation::DispatchQueue::main().async([session, ended] { ended(session); });
    });
    return session;
}

foundation::Result<foundation::Url> CompositionExport::outcome(const ExportSession& session) {
    auto status = session.status();
    // A session that completed without an output URL falls through to the error checks.
    if (status == ExportSession::Status::Completed && session.outputUrl())
        return *session.outputUrl();
    if (auto error = session.error())
        return *error;
    // A session that did not complete and has no error of its own gets code 2 naming the status.
    return foundation::Error{"CompositionExport", 2, "The export ended " + media::toString(status)};
}

} // namespace lumora
