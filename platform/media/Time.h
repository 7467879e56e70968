#pragma once

#include <compare>
#include <cstdint>

namespace lumora::media {

// A media time: a rational value/timescale seconds, with flags for the
// invalid and infinite times. Arithmetic and comparison are exact; seconds()
// is for display and logs only.
struct Time {
    enum Flags : uint32_t {
        Valid = 1u << 0,
        HasBeenRounded = 1u << 1,
        PositiveInfinity = 1u << 2,
        NegativeInfinity = 1u << 3,
        Indefinite = 1u << 4,
    };
    enum class Rounding {
        HalfAwayFromZero,
        TowardZero,
        AwayFromZero,
        TowardNegativeInfinity,
        TowardPositiveInfinity
    };

    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    // Invalid unless timescale > 0.
    static Time make(int64_t value, int32_t timescale);
    static Time zero() { return make(0, 1); }
    static Time invalid() { return {}; }
    static Time positiveInfinity() { return {0, 0, Valid | PositiveInfinity, 0}; }
    static Time negativeInfinity() { return {0, 0, Valid | NegativeInfinity, 0}; }
    // Rounded to the given timescale.
    static Time makeWithSeconds(double seconds, int32_t timescale);

    bool isValid() const { return (flags & Valid) != 0; }
    bool isNumeric() const {
        return isValid() && (flags & (PositiveInfinity | NegativeInfinity | Indefinite)) == 0;
    }
    bool isPositiveInfinity() const { return isValid() && (flags & PositiveInfinity) != 0; }
    bool isNegativeInfinity() const { return isValid() && (flags & NegativeInfinity) != 0; }

    double seconds() const;
    // The same instant at another timescale, rounded as asked.
    Time convertScale(int32_t newTimescale, Rounding rounding = Rounding::HalfAwayFromZero) const;

    // Exact across timescales. Invalid times sort before every valid one and
    // equal each other; infinities sort at the ends.
    friend std::strong_ordering operator<=>(const Time& lhs, const Time& rhs);
    friend bool operator==(const Time& lhs, const Time& rhs) {
        return (lhs <=> rhs) == std::strong_ordering::equal;
    }

    // Exact when the common timescale fits; otherwise rounded to the larger
    // timescale with HasBeenRounded set. Invalid in, invalid out.
    friend Time operator+(const Time& lhs, const Time& rhs);
    friend Time operator-(const Time& lhs, const Time& rhs);
    Time& operator+=(const Time& other) { return *this = *this + other; }
    Time& operator-=(const Time& other) { return *this = *this - other; }
};

} // namespace lumora::media
