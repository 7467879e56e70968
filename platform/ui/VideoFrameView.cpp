/*
 * Shows the latest video image, placed with AspectFit inside the bounds over a black background.
 * The image and a weak reference to the window are read and written only under the mutex, and
 * drawing and videoRect work from a copy of the image taken under it.
 */
#include "ui/VideoFrameView.h"

#include "gfx/GraphicsContext.h"
#include "ui/Window.h"

namespace lumora::ui {

VideoFrameView::VideoFrameView() : VideoFrameView(gfx::Rect{}) {}

VideoFrameView::VideoFrameView(const gfx::Rect& frame) : View(frame) {
    setBackgroundColor(gfx::Color::black());
    setContentMode(ContentMode::AspectFit);
}

VideoFrameView::~VideoFrameView() = default;

void VideoFrameView::setFrame(gfx::Image frame) {
    {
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
    std::shared_ptr<Responder> shown;
    {
        std::lock_guard lock(mutex_);
        shown = window_.lock();
    }
    // The lock covers only reading the weak reference; the redraw request is made after it is
    // released.
    if (shown)
        static_cast<Window*>(shown.get())->setNeedsRedraw();
}

std::optional<gfx::Image> VideoFrameView::currentFrame() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

std::optional<gfx::Rect> VideoFrameView::videoRect() const {
    auto frame = currentFrame();
    // No image, or an empty one, gives no rect; draw likewise draws nothing then.
    if (!frame || frame->isEmpty())
        return std::nullopt;
    return contentRect(ContentMode::AspectFit, frame->size(), bounds());
}

void VideoFrameView::didMoveToWindow() {
    Window* shown = window();
    // Stored for markWindow, which reads it under the lock instead of calling window().
    std::weak_ptr<Responder> weak = shown ? shown->weak_from_this() : std::weak_ptr<Responder>{};
    {
        std::lock_guard lock(mutex_);
        window_ = std::move(weak);
    }
    View::didMoveToWindow();
}

void VideoFrameView::draw(gfx::GraphicsContext& context, const gfx::Rect&) {
    auto frame = currentFrame();
    if (!frame || frame->isEmpty())
        return;
    context.drawImage(*frame, contentRect(ContentMode::AspectFit, frame->size(), bounds()));
}

} // namespace lumora::ui
