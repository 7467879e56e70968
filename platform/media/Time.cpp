/*
 * Implements Time's exact rational arithmetic with 128-bit intermediates, so value times timescale
 * cannot overflow before the result is checked against int64. Addition and subtraction share
 * combine, which settles invalid and infinite operands first, then tries a common timescale, and
 * otherwise falls back to convertScale at the larger one. Results too large for int64 saturate to
 * an infinity instead of wrapping. Comparison cross-multiplies instead of converting, so it never
 * rounds.
 */
#include "media/Time.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace lumora::media {

namespace {

using Wide = __int128;

// value/divisor rounded as asked; divisor > 0.
Wide divideRounded(Wide value, Wide divisor, Time::Rounding rounding) {
    // C++ division truncates toward zero, so the quotient is already the TowardZero answer and
    // every case moves it by at most one: -7/2 gives quotient -3 and remainder -1, so
    // TowardNegativeInfinity returns -4.
    Wide quotient = value / divisor;
    Wide remainder = value % divisor;
    if (remainder == 0)
        return quotient;
    bool negative = value < 0;
    switch (rounding) {
    case Time::Rounding::TowardZero:
        return quotient;
    case Time::Rounding::AwayFromZero:
        return negative ? quotient - 1 : quotient + 1;
    case Time::Rounding::TowardNegativeInfinity:
        return negative ? quotient - 1 : quotient;
    case Time::Rounding::TowardPositiveInfinity:
        return negative ? quotient : quotient + 1;
    case Time::Rounding::HalfAwayFromZero: {
        // Rounds away from zero once twice the remainder reaches the divisor: 5/2 has remainder 1,
        // twice 2 >= 2, so 3; -5/2 gives -3.
        Wide twice = (remainder < 0 ? -remainder : remainder) * 2;
        if (twice >= divisor)
            return negative ? quotient - 1 : quotient + 1;
        return quotient;
    }
    }
    return quotient;
}

bool fitsInt64(Wide v) {
    return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// -1, 0, 1 for negative infinity, finite, positive infinity.
int infinityRank(const Time& t) {
    if (t.isNegativeInfinity())
        return -1;
    if (t.isPositiveInfinity())
        return 1;
    return 0;
}

Time combine(const Time& lhs, const Time& rhs, bool subtract) {
    if (!lhs.isValid() || !rhs.isValid())
        return Time::invalid();
    int l = infinityRank(lhs);
    // Subtraction flips the right operand's infinity, so +inf minus +inf has opposite ranks and is
    // invalid, while +inf minus -inf is +inf.
    int r = infinityRank(rhs) * (subtract ? -1 : 1);
    if (l != 0 || r != 0) {
        if (l != 0 && r != 0 && l != r)
            return Time::invalid();
        return (l != 0 ? l : r) > 0 ? Time::positiveInfinity() : Time::negativeInfinity();
    }
    // For example, 1/30 + 1/25 uses lcm 150: 5/150 + 6/150 = 11/150 exactly. The lcm is used only
    // if it fits the 32-bit timescale.
    Wide lcm = std::lcm<int64_t, int64_t>(lhs.timescale, rhs.timescale);
    uint32_t flags = Time::Valid | ((lhs.flags | rhs.flags) & Time::HasBeenRounded);
    if (lcm <= std::numeric_limits<int32_t>::max()) {
        Wide a = Wide(lhs.value) * (lcm / lhs.timescale);
        Wide b = Wide(rhs.value) * (lcm / rhs.timescale);
        Wide sum = subtract ? a - b : a + b;
        if (fitsInt64(sum))
            return {int64_t(sum), int32_t(lcm), flags, 0};
    }
    // In the fallback, both sides are rounded to the larger timescale, and HasBeenRounded is set
    // whenever the timescales differ, even if the conversion happened to be exact.
    int32_t scale = std::max(lhs.timescale, rhs.timescale);
    Time a = lhs.convertScale(scale);
    Time b = rhs.convertScale(scale);
    if (!a.isValid() || !b.isValid())
        return Time::invalid();
    Wide sum = subtract ? Wide(a.value) - b.value : Wide(a.value) + b.value;
    if (!fitsInt64(sum))
        return sum > 0 ? Time::positiveInfinity() : Time::negativeInfinity();
    return {int64_t(sum), scale,
            flags | a.flags | b.flags |
                (lhs.timescale == rhs.timescale ? 0u : Time::HasBeenRounded),
            0};
}

} // namespace

Time Time::make(int64_t value, int32_t timescale) {
    if (timescale <= 0)
        return invalid();
    return {value, timescale, Valid, 0};
}

Time Time::makeWithSeconds(double seconds, int32_t timescale) {
    if (timescale <= 0 || std::isnan(seconds))
        return invalid();
    if (std::isinf(seconds))
        return seconds > 0 ? positiveInfinity() : negativeInfinity();
    double scaled = std::round(seconds * timescale);
    // The bound lies just under int64's maximum, so the cast below cannot overflow; larger times
    // become an infinity.
    if (std::fabs(scaled) >= 9.2e18)
        return seconds > 0 ? positiveInfinity() : negativeInfinity();
    Time t = make(int64_t(scaled), timescale);
    // Flags any difference from the unrounded product: 0.5 s at timescale 3 is 1.5, which
    // std::round makes 2 and flags.
    if (double(t.value) != seconds * timescale)
        t.flags |= HasBeenRounded;
    return t;
}

double Time::seconds() const {
    if (isPositiveInfinity())
        return std::numeric_limits<double>::infinity();
    if (isNegativeInfinity())
        return -std::numeric_limits<double>::infinity();
    if (!isNumeric())
        return std::numeric_limits<double>::quiet_NaN();
    return double(value) / double(timescale);
}

Time Time::convertScale(int32_t newTimescale, Rounding rounding) const {
    if (newTimescale <= 0 || !isValid())
        return invalid();
    // Valid but non-numeric times (the infinities and indefinite) pass through unchanged.
    if (!isNumeric())
        return *this;
    if (newTimescale == timescale)
        return *this;
    Wide scaled = Wide(value) * newTimescale;
    Wide converted = divideRounded(scaled, timescale, rounding);
    if (!fitsInt64(converted))
        return converted > 0 ? positiveInfinity() : negativeInfinity();
    uint32_t newFlags = Valid | (flags & HasBeenRounded);
    // The flag comes from the exact remainder of value × newTimescale: 1/3 at timescale 6 becomes
    // 2/6 unflagged, while at 10 it becomes 3/10 flagged.
    if (scaled % timescale != 0)
        newFlags |= HasBeenRounded;
    return {int64_t(converted), newTimescale, newFlags, epoch};
}

std::strong_ordering operator<=>(const Time& lhs, const Time& rhs) {
    if (!lhs.isValid() || !rhs.isValid())
        return lhs.isValid() <=> rhs.isValid();
    int l = infinityRank(lhs);
    int r = infinityRank(rhs);
    if (l != 0 || r != 0)
        return l <=> r;
    // Different epochs order by epoch alone, whatever the values.
    if (lhs.epoch != rhs.epoch)
        return lhs.epoch <=> rhs.epoch;
    // a/s < b/t  <=>  a*t < b*s, exact in 128 bits.
    return Wide(lhs.value) * rhs.timescale <=> Wide(rhs.value) * lhs.timescale;
}

Time operator+(const Time& lhs, const Time& rhs) {
    return combine(lhs, rhs, false);
}
Time operator-(const Time& lhs, const Time& rhs) {
    return combine(lhs, rhs, true);
}

} // namespace lumora::media
