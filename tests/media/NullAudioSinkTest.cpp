/*
 * Checks that NullAudioSink plays out its queue only while resumed and as the manual clock
 * advances, and that clear drops queued audio but not the received count. Each test switches the
 * shared clock to manual first and back to real at the end.
 */
#include "foundation/Clock.h"
#include "media/AudioSink.h"

#include <gtest/gtest.h>
#include <vector>

using namespace lumora;

TEST(NullAudioSink, DrainsItsQueueOnTheClock) {
    auto& clock = foundation::Clock::useManual();
    media::NullAudioSink out;
    ASSERT_TRUE(out.open(48000, 2));
    out.resume();
    // Two channels of 48000 frames each: one second at 48 kHz.
    std::vector<float> second(48000 * 2, 0.f);
    out.queue(second.data(), 48000);
    EXPECT_DOUBLE_EQ(out.queuedDuration(), 1.0);
    clock.advance(0.25);
    EXPECT_DOUBLE_EQ(out.queuedDuration(), 0.75);
    out.pause();
    clock.advance(0.5);
    // While paused, time passes without draining the queue.
    EXPECT_DOUBLE_EQ(out.queuedDuration(), 0.75);
    out.resume();
    clock.advance(2);
    // 2 s is more than the 0.75 s left, so the queue stops at zero rather than going negative.
    EXPECT_DOUBLE_EQ(out.queuedDuration(), 0);
    // A zero sample rate is refused.
    EXPECT_FALSE(out.open(0, 2));
    foundation::Clock::useReal();
}

TEST(NullAudioSink, ClearDropsWhatIsQueuedButKeepsTheCount) {
    foundation::Clock::useManual();
    media::NullAudioSink out;
    ASSERT_TRUE(out.open(44100, 1));
    std::vector<float> half(22050, 0.f);
    out.queue(half.data(), 22050);
    EXPECT_DOUBLE_EQ(out.queuedDuration(), 0.5);
    out.clear();
    EXPECT_EQ(out.queuedDuration(), 0);
    // 22050 frames at 44100 Hz is the 0.5 s queued above; clear leaves this count as it was.
    EXPECT_EQ(out.framesReceived(), 22050);
    foundation::Clock::useReal();
}
