#pragma once

#include "gfx/Image.h"
#include "ui/View.h"

#include <memory>
#include <mutex>
#include <optional>

namespace lumora::player {

// Shows the latest video frame handed to it, aspect-fitted in its bounds
// over its background (black unless changed). A player calls setFrame from
// its own thread; the window is marked for redrawing at once.
class VideoFrameView : public ui::View {
public:
    VideoFrameView();
    explicit VideoFrameView(const gfx::Rect& frame);
    ~VideoFrameView() override;

    // Safe from any thread.
    void setFrame(gfx::Image frame);
    void clearFrame();
    std::optional<gfx::Image> currentFrame() const;
    // The rect the current frame fills, in the bounds.
    std::optional<gfx::Rect> videoRect() const;

    // View::setFrame(Rect) stays reachable next to setFrame(Image).
    using ui::View::setFrame;

    void draw(gfx::GraphicsContext& context, const gfx::Rect& dirty) override;

protected:
    void didMoveToWindow() override;

private:
    void markWindow();

    mutable std::mutex mutex_;
    std::optional<gfx::Image> frame_;
    // The window showing us, for marking from other threads; updated on the
    // main thread as we move. Weak: a player may outlive the window.
    std::weak_ptr<ui::Responder> window_;
};

} // namespace lumora::player
