/*
 * Runs an export and blocks the calling thread until the session's completion handler fulfils a
 * promise held on this stack frame.
 */
#include "testing/ExportAndWait.h"

#include "media/ExportSession.h"

#include <future>

namespace lumora::testing {

void exportAndWait(media::ExportSession& session) {
    std::promise<void> done;
    session.exportAsynchronously([&done] { done.set_value(); });
    done.get_future().wait();
}

} // namespace lumora::testing
