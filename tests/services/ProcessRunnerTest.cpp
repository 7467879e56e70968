/*
 * Checks ProcessRunner::system(). output() gives a program's printed text, or nothing when the
 * program fails, is missing, is not given or outlives its time limit; start() reports whether a
 * program could be launched.
 */
#include "services/ProcessRunner.h"

#include <gtest/gtest.h>

using lumora::services::ProcessRunner;

TEST(ProcessRunner, PassesEveryArgumentAsItStandsWithoutAShell) {
    auto runner = ProcessRunner::system();
    // A shell would expand these; a program started with an argument
    // vector sees them verbatim.
    const std::string tricky = "$(echo hacked); `id` > /dev/null | cat * \"'";
    // printf fills each %s with the next argument, so the expected text is the tricky string
    // exactly, then a bar, then -x, which printf takes as data because it comes after the format.
    auto out = runner->output({"printf", "%s|%s", tricky, "-x"}, 10);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, tricky + "|-x");
}

TEST(ProcessRunner, ReportsFailuresAsNoOutput) {
    auto runner = ProcessRunner::system();
    EXPECT_FALSE(runner->output({"false"}, 10));
    EXPECT_FALSE(runner->output({"lumora-no-such-program"}, 10));
    EXPECT_FALSE(runner->output({}, 10));
    EXPECT_FALSE(runner->start({"lumora-no-such-program"}));
    EXPECT_FALSE(runner->start({}));
    EXPECT_TRUE(runner->start({"true"}));
}

TEST(ProcessRunner, StopsAHelperThatDoesNotAnswer) {
    // The time limit is far shorter than the sleep, so no output arrives.
    auto out = ProcessRunner::system()->output({"sleep", "30"}, 0.2);
    EXPECT_FALSE(out);
}
