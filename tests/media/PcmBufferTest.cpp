/*
 * Checks that PcmBuffer keeps a separate float array for each channel and bounds its frame length
 * by its capacity. It also checks that make refuses a format with no channels or no rate, while a
 * capacity of zero is accepted.
 */
#include "media/PcmBuffer.h"

#include <gtest/gtest.h>

using namespace lumora::media;

TEST(PcmBuffer, HoldsOneArrayPerChannelUpToItsCapacity) {
    auto buffer = PcmBuffer::make(AudioFormat{48000, 2}, 4);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->frameCapacity(), 4u);
    EXPECT_EQ(buffer->frameLength(), 0u);
    // A stride of 1 means each channel's samples sit next to one another rather than interleaved.
    EXPECT_EQ(buffer->stride(), 1u);
    buffer->floatChannelData(0)[3] = 1.5f;
    buffer->floatChannelData(1)[3] = -2.5f;
    EXPECT_TRUE(buffer->setFrameLength(4));
    // 5 exceeds the capacity of 4, so the request is refused and the length stays at 4.
    EXPECT_FALSE(buffer->setFrameLength(5));
    EXPECT_EQ(buffer->frameLength(), 4u);
    EXPECT_EQ(buffer->floatChannelData(0)[3], 1.5f);
    EXPECT_EQ(buffer->floatChannelData(1)[3], -2.5f);
}

TEST(PcmBuffer, RefusesFormatsWithoutChannelsOrRate) {
    EXPECT_FALSE(PcmBuffer::make(AudioFormat{48000, 0}, 4));
    EXPECT_FALSE(PcmBuffer::make(AudioFormat{0, 2}, 4));
    EXPECT_TRUE(PcmBuffer::make(AudioFormat{44100, 1}, 0));
}
