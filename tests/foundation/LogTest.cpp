/*
 * Tests log, which prints each message as its own line on standard output, and LogCapture, which
 * collects the lines logged while it exists, nested captures included. It also checks describe,
 * which turns an optional string or Error into text with nil for absence. Result holds a value or
 * an Error, and Result<void> stands for plain success.
 */
#include "foundation/Log.h"

#include "foundation/LogCapture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace lumora::foundation;

TEST(Log, WritesOnePlainLinePerCall) {
    testing::internal::CaptureStdout();
    log("export failed: nil");
    log("");
    // An empty message still yields a newline, and nothing is added around the text.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "export failed: nil\n\n");
}

TEST(Log, LinesFromManyThreadsStayWhole) {
    // Long lines from four threads would show interleaving if a line were written in pieces. The
    // exact expected text holds only if each line is written whole.
    const std::string line(200, 'x');
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                log(line);
        });
    for (auto& thread : threads)
        thread.join();
    std::string out = testing::internal::GetCapturedStdout();
    std::string expected;
    // Four threads times fifty calls give 200 lines.
    for (int i = 0; i < 200; ++i)
        expected += line + "\n";
    EXPECT_EQ(out, expected);
}

TEST(LogCapture, ReceivesTheLinesLoggedWhileItLives) {
    log("before");
    {
        LogCapture outer;
        log("first");
        {
            LogCapture inner;
            log("second");
            // The inner capture holds only the line logged while it lived. The outer one got that
            // line too, as its text shows below.
            EXPECT_EQ(inner.lines(), (std::vector<std::string>{"second"}));
        }
        log("");
        EXPECT_EQ(outer.text(), "first\nsecond\n\n");
    }
    LogCapture later;
    // A capture made later starts empty and sees nothing logged before it.
    EXPECT_TRUE(later.lines().empty());
}

TEST(LogCapture, WaitsForLinesFromOtherThreads) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] { log("thread " + std::to_string(t)); });
    // waitForLines blocks until four lines arrive, because the threads may not have logged yet.
    // Their order is arbitrary, hence the sort.
    auto lines = capture.waitForLines(4);
    for (auto& thread : threads)
        thread.join();
    ASSERT_EQ(lines.size(), 4u);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"thread 0", "thread 1", "thread 2", "thread 3"}));
}

TEST(Log, DescribesAnAbsentErrorAsNil) {
    EXPECT_EQ(describe(std::optional<std::string>()), "nil");
    EXPECT_EQ(describe(std::optional<Error>()), "nil");
    EXPECT_EQ(describe(std::optional<std::string>("disk full")), "disk full");
    EXPECT_EQ(describe(std::optional<Error>(Error{"Export", 3, "Cannot Save"})), "Cannot Save");
    // An Error with an empty description falls back to its domain and code.
    EXPECT_EQ(describe(std::optional<Error>(Error{"Export", 3, ""})), "Export error 3");
}

TEST(Result, HoldsAValueOrAnError) {
    Result<int> good(5);
    ASSERT_TRUE(good);
    EXPECT_EQ(good.value(), 5);
    Result<int> bad(Error{"Reader", -11800, "The operation could not be completed"});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, -11800);
}

TEST(Result, WithoutAValueIsASuccessOrAnError) {
    Result<void> done;
    EXPECT_TRUE(done.ok());
    EXPECT_TRUE(done);
    Result<void> failed(Error{"FileManager", 2, "Could not remove \"x\""});
    EXPECT_FALSE(failed.ok());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, 2);
    EXPECT_EQ(failed.error().description(), "Could not remove \"x\"");
    // Assigning an Error turns a success into a failure.
    done = Error{"FileManager", 17, ""};
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().description(), "FileManager error 17");
}
