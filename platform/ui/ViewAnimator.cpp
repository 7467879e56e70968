/*
 * Records which views an animation block changes and then reports, for each one, an interpolated
 * value between the old and new state until the animation's time runs out. View setters call
 * willChange before each change. Inside animate, that call files the view's currently shown state
 * into the innermost open Capture. After the block, animate turns each capture into a Track keyed
 * by the view in one global State. presented() reads these tracks to compute what to draw, and a
 * tick on the main queue about every 1/60 s asks windows to redraw and drops finished tracks.
 */
#include "ui/ViewAnimator.h"

#include "foundation/Clock.h"
#include "foundation/DispatchQueue.h"
#include "foundation/Immortal.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace lumora::ui {

namespace {

using foundation::Clock;
using foundation::DispatchQueue;

constexpr double kFrameInterval = 1.0 / 60.0;
constexpr int kPropertyCount = 4;

// Shared by every track started by one animate call; finished turns false as soon as a later
// animation takes over any of its views.
struct Group {
    std::function<void(bool)> completion;
    bool finished = true;
};

// One view's animation: the four flags follow AnimatedProperty order (center, bounds, transform,
// alpha), and owner lets a dead view's track be dropped without touching the view.
struct Track {
    std::weak_ptr<Responder> owner;
    PresentedState from;
    PresentedState to;
    bool animates[kPropertyCount] = {};
    double start = 0;
    double duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::shared_ptr<Group> group;
};

// The views changed inside one animation block, keyed by raw pointer; before holds the state shown
// at each view's first change, touched which properties changed.
struct Capture {
    std::map<View*, std::pair<PresentedState, std::weak_ptr<Responder>>> before;
    std::map<View*, bool[kPropertyCount]> touched;
};

// Captures is a stack so nested animate blocks each record only their own changes; suppressed
// counts open withoutAnimation calls, so they can nest.
struct State {
    std::vector<Capture*> captures;
    std::map<const View*, Track> tracks;
    bool enabled = true;
    int suppressed = 0;
    bool tickScheduled = false;
};

State& state() {
    static foundation::Immortal<State> s([] { return State(); });
    return s.get();
}

PresentedState modelOf(const View& view) {
    return {view.center(), view.bounds(), view.transform(), view.alpha()};
}

// All curves map 0 to 0 and 1 to 1; at t = 0.5 EaseIn gives 0.25, EaseOut 0.75, and EaseInOut
// (smoothstep) 0.5, while at t = 0.25 EaseInOut gives 0.0625 × 2.5 = 0.15625.
double eased(AnimationCurve curve, double t) {
    switch (curve) {
    case AnimationCurve::Linear:
        return t;
    case AnimationCurve::EaseIn:
        return t * t;
    case AnimationCurve::EaseOut:
        return 1 - (1 - t) * (1 - t);
    case AnimationCurve::EaseInOut:
        return t * t * (3 - 2 * t);
    }
    return t;
}

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

bool finishedAt(const Track& track, double now) {
    return now >= track.start + track.duration;
}

void markWindowsDirty() {
    for (auto& [view, track] : state().tracks)
        if (Window* w = view->window())
            w->setNeedsRedraw();
}

void scheduleTick();

void tick() {
    auto& s = state();
    s.tickScheduled = false;
    // Windows are marked before ended tracks are removed, so a view whose animation just ended is
    // drawn once more at its model values.
    markWindowsDirty();
    double now = Clock::now();
    // Ended tracks leave the map before they are destroyed: the last one of a
    // group may hold a completion that owns views whose teardown calls
    // forget() on this same map.
    std::vector<Track> ended;
    for (auto it = s.tracks.begin(); it != s.tracks.end();) {
        if (finishedAt(it->second, now) || it->second.owner.expired()) {
            ended.push_back(std::move(it->second));
            it = s.tracks.erase(it);
        } else {
            ++it;
        }
    }
    ended.clear();
    // The tick keeps rescheduling itself only while tracks remain.
    if (!s.tracks.empty())
        scheduleTick();
}

void scheduleTick() {
    auto& s = state();
    if (s.tickScheduled)
        return;
    s.tickScheduled = true;
    DispatchQueue::main().asyncAfter(kFrameInterval, tick);
}

} // namespace

void ViewAnimator::animate(double duration, double delay, AnimationCurve curve,
                           const std::function<void()>& block,
                           std::function<void(bool)> completion) {
    auto& s = state();
    Capture capture;
    s.captures.push_back(&capture);
    // Setters called in the block run willChange, which records into this capture; the model
    // values change immediately.
    if (block)
        block();
    s.captures.pop_back();

    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    double start = Clock::now() + std::max(0.0, delay);
    // With animations disabled or a zero duration, no track is made, but the completion still runs
    // with finished true.
    bool animating = s.enabled && duration > 0;
    if (animating) {
        for (auto& [view, entry] : capture.before) {
            // Skips views destroyed during the block.
            if (entry.second.expired())
                continue;
            Track track;
            track.owner = entry.second;
            track.from = entry.first;
            // From is what was shown at the first change (possibly mid-animation), so a new
            // animation continues smoothly from the current picture.
            track.to = modelOf(*view);
            const auto& touched = capture.touched[view];
            // A property animates only when it was set in the block and actually ended at a
            // different value.
            track.animates[0] = touched[0] && !(track.from.center == track.to.center);
            track.animates[1] = touched[1] && !(track.from.bounds == track.to.bounds);
            track.animates[2] = touched[2] && !(track.from.transform == track.to.transform);
            track.animates[3] = touched[3] && track.from.alpha != track.to.alpha;
            if (std::none_of(std::begin(track.animates), std::end(track.animates),
                             [](bool b) { return b; }))
                continue;
            track.start = start;
            track.duration = duration;
            track.curve = curve;
            track.group = group;
            auto old = s.tracks.find(view);
            if (old != s.tracks.end()) {
                // The newer animation takes over from what is shown now.
                old->second.group->finished = false;
            }
            s.tracks[view] = track;
            if (Window* w = view->window())
                w->setNeedsRedraw();
        }
        if (!s.tracks.empty())
            scheduleTick();
    }
    if (!group->completion)
        return;
    // The completion is timed by delay plus duration, not by the tracks, so it runs even when
    // nothing changed; for example, delay 0.2 and duration 0.3 mean it runs 0.5 s later.
    double wait = animating ? std::max(0.0, delay) + duration : 0;
    auto finish = [group] { group->completion(group->finished); };
    if (wait > 0)
        DispatchQueue::main().asyncAfter(wait, finish);
    else
        DispatchQueue::main().async(finish);
}

void ViewAnimator::willChange(View& view, AnimatedProperty property) {
    auto& s = state();
    int index = static_cast<int>(property);
    // A change inside withoutAnimation takes the non-capturing path even within an animate block.
    bool capturing = !s.captures.empty() && s.suppressed == 0;
    if (!capturing) {
        // A plain change ends any animation of that property.
        auto it = s.tracks.find(&view);
        if (it != s.tracks.end())
            it->second.animates[index] = false;
        return;
    }
    Capture& capture = *s.captures.back();
    // Only the first change of a view in a block records its before-state; later changes just add
    // touched flags.
    if (!capture.before.contains(&view)) {
        capture.before[&view] = {presented(view), view.weak_from_this()};
        auto& flags = capture.touched[&view];
        std::fill(std::begin(flags), std::end(flags), false);
    }
    capture.touched[&view][index] = true;
}

PresentedState ViewAnimator::presented(const View& view) {
    PresentedState model = modelOf(view);
    auto& s = state();
    auto it = s.tracks.find(&view);
    if (it == s.tracks.end())
        return model;
    const Track& track = it->second;
    double now = Clock::now();
    if (finishedAt(track, now))
        return model;
    // During the delay t stays 0, so the view shows its from-values; duration is always positive
    // here because tracks are created only when duration > 0. With start 10, duration 0.5 and now
    // 10.25, the raw value is 0.5.
    double t = now < track.start ? 0 : eased(track.curve, (now - track.start) / track.duration);
    PresentedState shown = model;
    const PresentedState& a = track.from;
    const PresentedState& b = track.to;
    if (track.animates[0])
        shown.center = {lerp(a.center.x, b.center.x, t), lerp(a.center.y, b.center.y, t)};
    if (track.animates[1])
        shown.bounds = {lerp(a.bounds.x(), b.bounds.x(), t), lerp(a.bounds.y(), b.bounds.y(), t),
                        lerp(a.bounds.width(), b.bounds.width(), t),
                        lerp(a.bounds.height(), b.bounds.height(), t)};
    if (track.animates[2]) {
        const auto& p = a.transform;
        const auto& q = b.transform;
        // The six matrix entries are interpolated one by one, not decomposed into rotation and
        // scale.
        shown.transform = {lerp(p.a, q.a, t), lerp(p.b, q.b, t),   lerp(p.c, q.c, t),
                           lerp(p.d, q.d, t), lerp(p.tx, q.tx, t), lerp(p.ty, q.ty, t)};
    }
    if (track.animates[3])
        shown.alpha = lerp(a.alpha, b.alpha, t);
    return shown;
}

bool ViewAnimator::isAnimating(const View& view) {
    auto& s = state();
    auto it = s.tracks.find(&view);
    return it != s.tracks.end() && !finishedAt(it->second, Clock::now());
}

// Removes every reference to the view by pointer, so that a later view at the same address cannot
// pick up its track or capture entries.
void ViewAnimator::forget(const View* view) {
    // Extracted first, destroyed after the map is consistent again.
    auto track = state().tracks.extract(view);
    for (Capture* capture : state().captures) {
        capture->before.erase(const_cast<View*>(view));
        capture->touched.erase(const_cast<View*>(view));
    }
}

bool ViewAnimator::enabled() {
    return state().enabled;
}
void ViewAnimator::setEnabled(bool enabled) {
    state().enabled = enabled;
}

void ViewAnimator::withoutAnimation(const std::function<void()>& block) {
    auto& s = state();
    ++s.suppressed;
    block();
    --s.suppressed;
}

} // namespace lumora::ui
