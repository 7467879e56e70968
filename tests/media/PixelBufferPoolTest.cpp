#include "media/PixelBufferPool.h"

#include <gtest/gtest.h>
#include <thread>

using namespace lumora::media;

TEST(PixelBufferPool, ReusesOnlyWhatNobodyElseHolds) {
    PixelBufferPool pool(4);
    auto first = pool.take(64, 36, PixelFormat::NV12VideoRange);
    ASSERT_TRUE(first);
    const PixelBuffer* address = first.get();

    // Held elsewhere: a second picture, never the same one.
    auto second = pool.take(64, 36, PixelFormat::NV12VideoRange);
    EXPECT_NE(second.get(), address);

    // Let go on another thread, as a writer lets go of what it encoded.
    std::thread([held = std::move(first)]() mutable { held.reset(); }).join();
    EXPECT_EQ(pool.take(64, 36, PixelFormat::NV12VideoRange).get(), address);

    // Another size or format is another picture.
    EXPECT_NE(pool.take(64, 36, PixelFormat::NV12FullRange).get(), address);
    EXPECT_NE(pool.take(32, 36, PixelFormat::NV12VideoRange).get(), address);
}

TEST(PixelBufferPool, KeepsNoMoreThanItsCapacity) {
    PixelBufferPool pool(2);
    auto a = pool.take(16, 16, PixelFormat::BGRA);
    auto b = pool.take(16, 16, PixelFormat::BGRA);
    auto c = pool.take(16, 16, PixelFormat::BGRA); // all three held: three made
    ASSERT_TRUE(a && b && c);
    const PixelBuffer* kept = b.get();

    // To keep two, the pool let go of the oldest: its holder frees it.
    std::weak_ptr<PixelBuffer> oldest = a;
    a.reset();
    EXPECT_TRUE(oldest.expired());

    b.reset();
    EXPECT_EQ(pool.take(16, 16, PixelFormat::BGRA).get(), kept);
}

TEST(PixelBufferPool, AnUnusableSizeGivesNothing) {
    PixelBufferPool pool(2);
    EXPECT_FALSE(pool.take(0, 10, PixelFormat::NV12FullRange));
    EXPECT_FALSE(pool.take(20000, 10, PixelFormat::NV12FullRange));
}
