#pragma once

#include "ui/View.h"

#include <memory>
#include <string>

namespace lumora::ui {

class ImageView;
class Label;

// A row of a table view. The standard style shows its own image view at the
// leading edge and its own text label beside it; subclasses may add views to
// contentView() instead.
class TableViewCell : public View {
public:
    enum class Style { Default };

    explicit TableViewCell(Style style = Style::Default, std::string reuseIdentifier = {});

    View* contentView() const { return contentView_.get(); }
    Label* textLabel() const { return textLabel_.get(); }
    ImageView* imageView() const { return imageView_.get(); }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    virtual void prepareForReuse() {}

    static constexpr double margin = 16;

    void layoutSubviews() override;
    void draw(gfx::GraphicsContext& context, const gfx::Rect& dirty) override;

private:
    friend class TableView;

    std::shared_ptr<View> contentView_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> textLabel_;
    std::string reuseIdentifier_;
    bool selected_ = false;
    bool highlighted_ = false;
};

} // namespace lumora::ui
