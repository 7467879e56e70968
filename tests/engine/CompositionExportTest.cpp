/*
 * Tests CompositionExport::start and CompositionExport::outcome against real files written into
 * each test's sandbox. Each export builds an ExportRequest and runs it through exportAndWait. That
 * helper pumps the main queue until the completion handler has run, then a little longer, and
 * returns what the handler recorded. The tests check that the handler runs once and on the queue
 * that ReportOn asks for. They check that outcome turns a completed session into its output URL
 * and any other session into an error. A request with no asset must fail at start and never call
 * the handler.
 */
#include "engine/CompositionExport.h"

#include "EngineTestFolders.h"
#include "foundation/DispatchQueue.h"
#include "media/Asset.h"
#include "media/ExportSession.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"

#include <atomic>
#include <memory>

using namespace lumora;
namespace fx = lumora::testing;
using ReportOn = CompositionExport::ReportOn;

namespace {

// What one started export reported.
struct Report {
    // Atomic because with ReportOn::ExportQueue the handler writes these off the main thread while
    // the test thread reads them.
    std::atomic<int> calls = 0;
    std::atomic<bool> onMainThread = false;
    // Null until the handler runs; kept so outcome can be asked of the session after the handler
    // has returned.
    std::shared_ptr<media::ExportSession> session;
};

} // namespace

class CompositionExportTest : public EngineTest {
protected:
    // Writes a clip of the given number of frames, a tenth of a second apart, into the sandbox.
    // writeVideo gives no value on success, so a failure only marks the test failed and the URL is
    // still returned.
    foundation::Url clip(const char* name, int frames) {
        fx::VideoFixture fixture;
        fixture.frameTimes = fx::regularTimes(frames, 1, 10);
        auto url = scratch(name);
        EXPECT_FALSE(fx::writeVideo(url, fixture));
        return url;
    }

    // Starts the request and waits, pumping the main queue, for its report.
    std::shared_ptr<Report> exportAndWait(const ExportRequest& request, ReportOn reportOn) {
        // The handler holds its own shared copy, so a late call still writes into a live Report.
        auto report = std::make_shared<Report>();
        auto started = CompositionExport::start(
            request, reportOn, [report](const std::shared_ptr<media::ExportSession>& session) {
                report->onMainThread = foundation::DispatchQueue::isMainThread();
                report->session = session;
                ++report->calls;
            });
        // error() is read only when start failed; on success an empty message is streamed.
        EXPECT_TRUE(started) << (started ? "" : started.error().description());
        // A report sent to the main queue runs only while this thread pumps it, so the wait must
        // pump rather than block.
        fx::pumpUntil([&] { return report->calls > 0; });
        fx::pumpUntil([] { return false; }, std::chrono::milliseconds(50)); // a second report
        return report;
    }
};

TEST_F(CompositionExportTest, ReportsTheEndedSessionOnceOnTheQueueAsked) {
    const struct {
        ReportOn reportOn;
        bool onMainThread;
    } cases[] = {{ReportOn::MainQueue, true}, {ReportOn::ExportQueue, false}};
    auto source = clip("clip.mov", 5);
    // Numbers the outputs (copy0.mov, copy1.mov) so each case writes to its own file.
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onMainThread ? "main queue" : "export queue");
        ExportRequest request;
        request.asset = media::Asset::make(source);
        request.preset = media::ExportSession::Preset::Passthrough;
        request.fileType = media::FileType::QuickTimeMovie;
        request.outputUrl = scratch("copy" + std::to_string(k++) + ".mov");
        auto report = exportAndWait(request, c.reportOn);
        // Exactly one call, even after the extra 50 ms that exportAndWait waits.
        EXPECT_EQ(report->calls, 1);
        EXPECT_EQ(report->onMainThread, c.onMainThread);
        ASSERT_TRUE(report->session);
        auto written = CompositionExport::outcome(*report->session);
        ASSERT_TRUE(written) << written.error().description();
        EXPECT_EQ(written.value(), request.outputUrl);
        // Passthrough keeps all 5 frames of the source clip.
        EXPECT_EQ(fx::readFrames(written.value()).size(), 5u);
    }
}

TEST_F(CompositionExportTest, AnExportThatDidNotCompleteGivesItsReasonNotItsFile) {
    auto odd = scratch("odd.wav");
    // An audio file the exporter cannot decode, so the session ends without completing.
    ASSERT_TRUE(fx::writeUndecodableWav(odd, 8000, 1.0));
    ExportRequest request;
    request.asset = media::Asset::make(odd);
    request.preset = media::ExportSession::Preset::AppleM4A;
    request.fileType = media::FileType::AppleM4A;
    request.outputUrl = scratch("odd.m4a");
    auto report = exportAndWait(request, ReportOn::ExportQueue);
    ASSERT_EQ(report->calls, 1);
    // outcome gives an error with a non-empty description rather than a URL.
    auto failed = CompositionExport::outcome(*report->session);
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().description().empty());

    // A session that never ran has no error of its own: the status it is in
    // is the reason.
    auto unstarted = media::ExportSession::make(media::Asset::make(clip("clip.mov", 2)),
                                                media::ExportSession::Preset::Passthrough);
    auto notRun = CompositionExport::outcome(*unstarted);
    ASSERT_FALSE(notRun);
    EXPECT_NE(notRun.error().description().find(media::toString(unstarted->status())),
              std::string::npos);
}

TEST_F(CompositionExportTest, NothingToExportFromIsAnErrorAndNeverReports) {
    ExportRequest request;
    // Only the output URL is set; the request has no asset.
    request.outputUrl = scratch("nothing.mp4");
    int calls = 0;
    auto started =
        CompositionExport::start(request, ReportOn::MainQueue, [&calls](const auto&) { ++calls; });
    ASSERT_FALSE(started);
    // The start error names the output file of the request that failed.
    EXPECT_NE(started.error().description().find("nothing.mp4"), std::string::npos);
    // Pumps for 50 ms so any handler wrongly queued to the main queue would get the chance to run
    // before the count is checked.
    fx::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 0);
}
