#pragma once

#include "media/Time.h"

namespace lumora::media {

// A span of media time: [start, start + duration).
struct TimeRange {
    Time start = Time::zero();
    Time duration = Time::zero();

    static TimeRange make(Time start, Time duration) { return {start, duration}; }
    // The range from start up to (not including) end.
    static TimeRange fromTimeToTime(Time start, Time end) { return {start, end - start}; }
    static TimeRange invalid() { return {Time::invalid(), Time::invalid()}; }

    bool isValid() const {
        return start.isValid() && duration.isValid() && duration >= Time::zero();
    }
    bool isEmpty() const { return duration == Time::zero(); }
    Time end() const { return start + duration; }
    bool contains(Time t) const { return isValid() && t >= start && t < end(); }
    // The other range lies wholly within this one.
    bool containsRange(const TimeRange& other) const {
        return isValid() && other.isValid() && other.start >= start && other.end() <= end();
    }

    friend bool operator==(const TimeRange& lhs, const TimeRange& rhs) {
        return lhs.start == rhs.start && lhs.duration == rhs.duration;
    }
};

} // namespace lumora::media
