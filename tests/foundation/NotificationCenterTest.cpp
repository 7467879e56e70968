/*
 * Tests NotificationCenter. Observers register by name and an optional object with a delivery
 * mode, and each gets a token for removal. PostingThread observers run inside post on the poster's
 * thread, while MainQueue observers are queued and run only when the main RunLoop drains. The
 * tests check matching, removal even of queued deliveries, removal from inside a handler,
 * concurrent add, post and remove, and that defaultCenter is one shared instance.
 */
#include "foundation/NotificationCenter.h"

#include "foundation/Clock.h"
#include "foundation/DispatchQueue.h"
#include "foundation/RunLoop.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace lumora::foundation;

namespace {
const std::string playedToEnd = "ItemDidPlayToEndTime";
}

TEST(NotificationCenter, PostingThreadDeliveryRunsInsidePostOnThePostersThread) {
    NotificationCenter center;
    int item = 0;
    std::thread::id handlerThread;
    const void* seenObject = nullptr;
    center.addObserver(playedToEnd, &item, DeliveryMode::PostingThread,
                       [&](const Notification& note) {
                           handlerThread = std::this_thread::get_id();
                           seenObject = note.object;
                       });
    std::thread::id posterThread;
    std::thread([&] {
        posterThread = std::this_thread::get_id();
        // The handler runs before post returns, so its captures are set once the thread is joined.
        center.post(playedToEnd, &item);
    }).join();
    EXPECT_EQ(handlerThread, posterThread);
    EXPECT_EQ(seenObject, &item);
}

TEST(NotificationCenter, MainQueueDeliveryWaitsForTheMainLoop) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{false};
    center.addObserver(playedToEnd, nullptr, DeliveryMode::MainQueue, [&](const Notification&) {
        ++calls;
        onMain = DispatchQueue::isMainThread();
    });
    // The post returns with nothing run yet. The handler waits until the main loop drains, and
    // then runs on the main thread.
    std::thread([&] { center.post(playedToEnd); }).join();
    EXPECT_EQ(calls.load(), 0);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(onMain);
}

TEST(NotificationCenter, ObserversHearOnlyTheirNameAndObject) {
    NotificationCenter center;
    int first = 0;
    int second = 0;
    std::vector<std::string> heard;
    auto listen = [&](std::string label) {
        return [&heard, label](const Notification&) { heard.push_back(label); };
    };
    center.addObserver(playedToEnd, &first, DeliveryMode::PostingThread, listen("first"));
    center.addObserver(playedToEnd, &second, DeliveryMode::PostingThread, listen("second"));
    // A null object observes the name for any object, including posts with no object.
    center.addObserver(playedToEnd, nullptr, DeliveryMode::PostingThread, listen("any"));
    // A different name is never heard by the other observers.
    center.addObserver("Other", nullptr, DeliveryMode::PostingThread, listen("other"));

    center.post(playedToEnd, &first);
    // The ordered expectations show that handlers run in the order they were added.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "any"}));
    heard.clear();
    center.post(playedToEnd, &second);
    EXPECT_EQ(heard, (std::vector<std::string>{"second", "any"}));
    heard.clear();
    center.post(playedToEnd);
    EXPECT_EQ(heard, (std::vector<std::string>{"any"}));
}

TEST(NotificationCenter, RemovedObserverNeverFiresAgainEvenForQueuedPosts) {
    NotificationCenter center;
    int direct = 0;
    int queued = 0;
    auto directToken = center.addObserver(playedToEnd, nullptr, DeliveryMode::PostingThread,
                                          [&](const Notification&) { ++direct; });
    auto queuedToken = center.addObserver(playedToEnd, nullptr, DeliveryMode::MainQueue,
                                          [&](const Notification&) { ++queued; });
    EXPECT_TRUE(directToken.isValid());
    EXPECT_NE(directToken, queuedToken);

    center.post(playedToEnd);
    EXPECT_EQ(direct, 1);
    // Removing a MainQueue observer after its post was queued still stops that delivery when the
    // loop drains.
    center.removeObserver(queuedToken);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(queued, 0);

    center.removeObserver(directToken);
    // Removing a token twice, or removing a default token, does nothing and does not fail.
    center.removeObserver(directToken);
    center.removeObserver(ObserverToken());
    center.post(playedToEnd);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(queued, 0);
}

TEST(NotificationCenter, HandlersMayRemoveObserversWhileAPostRuns) {
    NotificationCenter center;
    ObserverToken first;
    ObserverToken second;
    int firstCalls = 0;
    int secondCalls = 0;
    first = center.addObserver(playedToEnd, nullptr, DeliveryMode::PostingThread,
                               [&](const Notification&) {
                                   ++firstCalls;
                                   // The second observer is removed before its turn in this post,
                                   // so it never runs. The next post calls nobody.
                                   center.removeObserver(first);
                                   center.removeObserver(second);
                               });
    second = center.addObserver(playedToEnd, nullptr, DeliveryMode::PostingThread,
                                [&](const Notification&) { ++secondCalls; });
    center.post(playedToEnd);
    center.post(playedToEnd);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, ManyThreadsPostAddAndRemoveTogether) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // Observers added by other threads and still alive may also hear a post, so the
                // total can go above 800.
                auto token = center.addObserver(playedToEnd, nullptr, DeliveryMode::PostingThread,
                                                [&](const Notification&) { ++calls; });
                center.post(playedToEnd);
                center.removeObserver(token);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Each post reaches at least the observer its own thread added.
    EXPECT_GE(calls.load(), 800);
    calls = 0;
    // With every token removed, a final post reaches nobody.
    center.post(playedToEnd);
    EXPECT_EQ(calls.load(), 0);
}

TEST(NotificationCenter, DefaultCenterIsShared) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
