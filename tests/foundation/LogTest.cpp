#include "foundation/Log.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace lumora::foundation;

TEST(Log, WritesOnePlainLinePerCall) {
    testing::internal::CaptureStdout();
    log("export failed: nil");
    log("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "export failed: nil\n\n");
}

TEST(Log, LinesFromManyThreadsStayWhole) {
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
    for (int i = 0; i < 200; ++i)
        expected += line + "\n";
    EXPECT_EQ(out, expected);
}

TEST(Log, DescribesAnAbsentErrorAsNil) {
    EXPECT_EQ(describe(std::optional<std::string>()), "nil");
    EXPECT_EQ(describe(std::optional<Error>()), "nil");
    EXPECT_EQ(describe(std::optional<std::string>("disk full")), "disk full");
    EXPECT_EQ(describe(std::optional<Error>(Error{"Export", 3, "Cannot Save"})), "Cannot Save");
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
