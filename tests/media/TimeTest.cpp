/*
 * Checks media::Time's exact rational arithmetic and the bounds of TimeRange. A Time is a value
 * over a timescale. The tests cover comparison across timescales, including values whose cross
 * products overflow 64 bits, exact sums and differences, invalid and infinite times, scale
 * conversion under each rounding mode with the rounded flag, conversion to and from seconds, and
 * half-open range containment.
 */
#include "media/Time.h"

#include "media/TimeRange.h"

#include <gtest/gtest.h>

using lumora::media::Time;
using lumora::media::TimeRange;

TEST(Time, ComparesExactlyAcrossTimescales) {
    EXPECT_EQ(Time::make(1, 10), Time::make(3, 30));
    // 1/3 lies between 333333/1000000 and 333334/1000000.
    EXPECT_LT(Time::make(1, 3), Time::make(333334, 1000000));
    EXPECT_GT(Time::make(1, 3), Time::make(333333, 1000000));
    // Values whose products overflow 64 bits still compare exactly.
    EXPECT_LT(Time::make(INT64_MAX - 1, 1000000007), Time::make(INT64_MAX, 1000000007));
    EXPECT_LT(Time::make(-1, 600), Time::zero());
}

TEST(Time, AddsAndSubtractsExactly) {
    // 1/10 + 1/15 = 3/30 + 2/30 = 5/30, kept at timescale 30 with no rounding.
    Time sum = Time::make(1, 10) + Time::make(1, 15);
    EXPECT_EQ(sum.value, 5);
    EXPECT_EQ(sum.timescale, 30);
    EXPECT_FALSE(sum.flags & Time::HasBeenRounded);
    Time difference = Time::make(3, 10) - Time::make(1, 30);
    EXPECT_EQ(difference, Time::make(8, 30));
    // With equal timescales, the values simply add: 7 + 5 = 12 at 600.
    Time same = Time::make(7, 600) + Time::make(5, 600);
    EXPECT_EQ(same.value, 12);
    EXPECT_EQ(same.timescale, 600);
}

TEST(Time, InvalidAndInfiniteTimes) {
    EXPECT_FALSE(Time::make(1, 0).isValid());
    EXPECT_FALSE((Time::invalid() + Time::zero()).isValid());
    // An invalid time sorts below every valid one, and positive infinity sorts above any finite
    // one.
    EXPECT_LT(Time::invalid(), Time::make(-5, 1));
    EXPECT_GT(Time::positiveInfinity(), Time::make(INT64_MAX, 1));
    EXPECT_TRUE((Time::positiveInfinity() + Time::make(1, 1)).isPositiveInfinity());
    // Infinity minus infinity has no value, so the result is invalid.
    EXPECT_FALSE((Time::positiveInfinity() - Time::positiveInfinity()).isValid());
}

TEST(Time, ConvertsScaleWithRounding) {
    struct Case {
        Time in;
        int32_t scale;
        Time::Rounding rounding;
        int64_t expected;
    };
    // 2/3 at 1000 is 666.67: half away from zero gives 667 and toward zero gives 666. -1/2 at
    // scale 1 is -0.5, which rounds away from zero to -1. 3/30 at 600 is exactly 60.
    const Case cases[] = {
        {Time::make(1, 3), 1000, Time::Rounding::HalfAwayFromZero, 333},
        {Time::make(2, 3), 1000, Time::Rounding::HalfAwayFromZero, 667},
        {Time::make(-1, 2), 1, Time::Rounding::HalfAwayFromZero, -1},
        {Time::make(2, 3), 1000, Time::Rounding::TowardZero, 666},
        {Time::make(-2, 3), 1000, Time::Rounding::TowardNegativeInfinity, -667},
        {Time::make(1, 3), 1000, Time::Rounding::TowardPositiveInfinity, 334},
        {Time::make(3, 30), 600, Time::Rounding::HalfAwayFromZero, 60},
    };
    for (const Case& c : cases) {
        Time out = c.in.convertScale(c.scale, c.rounding);
        EXPECT_EQ(out.value, c.expected) << c.in.value << "/" << c.in.timescale;
        EXPECT_EQ(out.timescale, c.scale);
    }
    // Only a conversion that is not exact sets HasBeenRounded.
    EXPECT_FALSE(Time::make(3, 30).convertScale(600).flags & Time::HasBeenRounded);
    EXPECT_TRUE(Time::make(1, 3).convertScale(1000).flags & Time::HasBeenRounded);
}

TEST(Time, SecondsForDisplay) {
    EXPECT_DOUBLE_EQ(Time::make(1, 60).seconds(), 1.0 / 60);
    // 0.1 s at timescale 600 is 60.
    EXPECT_EQ(Time::makeWithSeconds(0.1, 600), Time::make(60, 600));
}

TEST(TimeRange, EndAndContainment) {
    // The range starts at 0.1 s and lasts 0.2 s, so it ends at 0.3 s; it is half-open, with the
    // start inside and the end outside.
    TimeRange range = TimeRange::make(Time::make(1, 10), Time::make(2, 10));
    EXPECT_EQ(range.end(), Time::make(3, 10));
    EXPECT_TRUE(range.contains(Time::make(1, 10)));
    EXPECT_TRUE(range.contains(Time::make(299, 1000)));
    EXPECT_FALSE(range.contains(Time::make(3, 10)));
    EXPECT_FALSE(range.contains(Time::zero()));
    EXPECT_TRUE(
        range.containsRange(TimeRange::fromTimeToTime(Time::make(2, 10), Time::make(3, 10))));
    // An empty range at 0.2 s is expected not to count as contained.
    EXPECT_FALSE(range.containsRange(TimeRange::make(Time::make(2, 10), Time::make(2, 10))));
}
