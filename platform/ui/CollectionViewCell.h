#pragma once

#include "ui/View.h"

#include <memory>
#include <string>

namespace lumora::ui {

// One item of a collection view. Put the item's views into contentView().
// A subclass overrides setSelected (calling this one first) to change its
// look, and prepareForReuse to clear what a reused cell must not show.
class CollectionViewCell : public View {
public:
    CollectionViewCell();
    explicit CollectionViewCell(const gfx::Rect& frame);

    View* contentView() const { return contentView_.get(); }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    // Called when the cell is taken from the reuse pool, before the data
    // source configures it again.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;

private:
    friend class CollectionView;

    std::shared_ptr<View> contentView_;
    std::string reuseIdentifier_;
    bool selected_ = false;
    bool highlighted_ = false;
};

} // namespace lumora::ui
