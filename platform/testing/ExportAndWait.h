#pragma once

namespace lumora::media {
class ExportSession;
}

namespace lumora::testing {

// Starts the export and blocks until it reports on its own queue; the
// session's status and error tell how it ended.
void exportAndWait(media::ExportSession& session);

} // namespace lumora::testing
