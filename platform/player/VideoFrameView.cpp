/*
 * Holds the latest frame under a mutex, so a player's thread can set it while the main thread
 * draws. setFrame and clearFrame replace the frame, then ask the window recorded by
 * didMoveToWindow to redraw. draw and videoRect both copy the frame out through currentFrame and
 * aspect-fit its size in the bounds.
 */
#include "player/VideoFrameView.h"

#include "gfx/GraphicsContext.h"
#include "ui/Window.h"

namespace lumora::player {

VideoFrameView::VideoFrameView() : VideoFrameView(gfx::Rect{}) {}

VideoFrameView::VideoFrameView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::black());
    setContentMode(ui::ContentMode::AspectFit);
}

VideoFrameView::~VideoFrameView() = default;

void VideoFrameView::setFrame(gfx::Image frame) {
    {
        // The lock ends before markWindow, which takes the same non-recursive mutex; holding it
        // there would deadlock.
        std::lock_guard lock(mutex_);
        frame_ = std::move(frame);
    }
    markWindow();
}

void VideoFrameView::clearFrame() {
    {
        std::lock_guard lock(mutex_);
        frame_.reset();
    }
    markWindow();
}

void VideoFrameView::markWindow() {
    // The weak window is promoted under the lock, but redraw is asked outside it. Off-window,
    // nothing is marked.
    std::shared_ptr<ui::Responder> shown;
    {
        std::lock_guard lock(mutex_);
        shown = window_.lock();
    }
    if (shown)
        static_cast<ui::Window*>(shown.get())->setNeedsRedraw();
}

std::optional<gfx::Image> VideoFrameView::currentFrame() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers use the frame after the lock is released.
    return frame_;
}

std::optional<gfx::Rect> VideoFrameView::videoRect() const {
    auto frame = currentFrame();
    // No rect for a missing or empty frame.
    if (!frame || frame->isEmpty())
        return std::nullopt;
    return ui::contentRect(ui::ContentMode::AspectFit, frame->size(), bounds());
}

void VideoFrameView::didMoveToWindow() {
    ui::Window* shown = window();
    // Leaving a window stores an empty pointer, so later frames mark nothing.
    std::weak_ptr<ui::Responder> weak =
        shown ? shown->weak_from_this() : std::weak_ptr<ui::Responder>{};
    {
        std::lock_guard lock(mutex_);
        window_ = std::move(weak);
    }
    ui::View::didMoveToWindow();
}

void VideoFrameView::draw(gfx::GraphicsContext& context, const gfx::Rect&) {
    auto frame = currentFrame();
    if (!frame || frame->isEmpty())
        return;
    // The dirty rect is ignored and the whole fitted frame is drawn; the background shows in the
    // bars around it.
    context.drawImage(*frame, ui::contentRect(ui::ContentMode::AspectFit, frame->size(), bounds()));
}

} // namespace lumora::player
