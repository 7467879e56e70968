#include "ui/VideoFrameView.h"

#include "gfx/GraphicsContext.h"
#include "ui/Window.h"

namespace lumora::ui {

VideoFrameView::VideoFrameView() : VideoFrameView(gfx::Rect{}) {}

VideoFrameView::VideoFrameView(const gfx::Rect& frame) : View(frame) {
    setBackgroundColor(gfx::Color::black());
    setContentMode(ContentMode::AspectFit);
}

VideoFrameView::~VideoFrameView() {
    std::lock_guard lock(mutex_);
    window_ = nullptr;
}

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
    std::lock_guard lock(mutex_);
    if (window_)
        window_->setNeedsRedraw();
}

std::optional<gfx::Image> VideoFrameView::currentFrame() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

std::optional<gfx::Rect> VideoFrameView::videoRect() const {
    auto frame = currentFrame();
    if (!frame || frame->isEmpty())
        return std::nullopt;
    return contentRect(ContentMode::AspectFit, frame->size(), bounds());
}

void VideoFrameView::didMoveToWindow() {
    {
        std::lock_guard lock(mutex_);
        window_ = window();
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
