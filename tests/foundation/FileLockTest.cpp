/*
 * Tests FileLock against a real file in a temporary sandbox: acquire waits until the holder lets
 * go, tryAcquire hands back a null lock instead of waiting, and a path whose folder is missing
 * gives an error. The tests check the lock from outside through freeForOthers, which opens its own
 * descriptor and tries a non-blocking exclusive flock, so they see what a separate process would
 * see.
 */
#include "foundation/FileLock.h"

#include "testing/TestSandbox.h"

#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace lumora::foundation;

namespace {

// Whether someone else could take the lock right now, as another process
// would try it.
bool freeForOthers(const Url& file) {
    // A fresh open makes a separate open file description, so flock on it conflicts with the
    // FileLock's descriptor even inside this process. A file that cannot be opened counts as not
    // free.
    int fd = ::open(file.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes a held lock fail at once instead of waiting. Closing the descriptor drops any
    // lock just taken.
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace

TEST(FileLock, OneHolderAtATimeAndTheNextOneGetsItOnRelease) {
    lumora::testing::TestSandbox sandbox;
    Url file = Url::fileUrl(sandbox.path() + "/.working.lock");
    auto first = FileLock::acquire(file);
    ASSERT_TRUE(first) << first.error().description();
    EXPECT_FALSE(freeForOthers(file));

    // A second holder in this process waits for the first.
    std::unique_ptr<FileLock> second;
    std::promise<void> asking;
    // The promise only shows the thread has started, not that acquire is already blocked. If the
    // release comes first, acquire simply succeeds at once and the test still holds.
    std::thread waiter([&] {
        asking.set_value();
        if (auto taken = FileLock::acquire(file))
            second = std::move(taken.value());
    });
    asking.get_future().wait();
    // Releasing the first lock is what lets the waiting acquire return, so the join below cannot
    // hang.
    first.value().reset();
    waiter.join();
    ASSERT_TRUE(second);
    EXPECT_FALSE(freeForOthers(file));
    second.reset();
    EXPECT_TRUE(freeForOthers(file));
}

TEST(FileLock, AFileThatCannotBeOpenedIsAnError) {
    lumora::testing::TestSandbox sandbox;
    auto lock = FileLock::acquire(Url::fileUrl(sandbox.path() + "/missing/folder/.lock"));
    ASSERT_FALSE(lock);
    EXPECT_NE(lock.error().description().find("No such file or directory"), std::string::npos);
}

TEST(FileLock, TryingTakesOnlyAFreeLock) {
    lumora::testing::TestSandbox sandbox;
    auto file = sandbox.url("turns.lock");
    auto held = FileLock::acquire(file);
    ASSERT_TRUE(held && held.value());
    auto busy = FileLock::tryAcquire(file);
    ASSERT_TRUE(busy);
    // A busy lock is a success that holds nullptr, not an error.
    EXPECT_EQ(busy.value(), nullptr);
    held.value().reset();
    auto free = FileLock::tryAcquire(file);
    ASSERT_TRUE(free);
    EXPECT_NE(free.value(), nullptr);
}
