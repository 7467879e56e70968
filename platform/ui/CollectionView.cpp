/*
 * A scroll view that shows one section of items placed by a FlowLayout. Setters mark needsReload_
 * and defer the work to layoutSubviews; reloadData does it at once. A reload recycles every shown
 * cell, reads the item count, and has prepareLayout gather sizes and spacing from a flow-layout
 * delegate or else the layout's defaults. updateVisibleCells then keeps the cells whose displayed
 * frames meet the visible area, returns the rest to per-identifier reuse pools, and asks the data
 * source for new ones, which it dequeues from those pools. Interactive movement shifts the
 * displayed frames, and touches select one item at a time and tell the delegate.
 */
#include "ui/CollectionView.h"

#include "foundation/Log.h"
#include "ui/CollectionViewCell.h"
#include "ui/Control.h"

#include <algorithm>

namespace lumora::ui {

CollectionView::CollectionView(const gfx::Rect& frame, std::shared_ptr<FlowLayout> layout)
    : ScrollView(frame) {
    setLayout(std::move(layout));
}

// The layout's back-pointer is cleared only while it still names this view; if the layout was
// since given to another collection view, that link is left alone.
CollectionView::~CollectionView() {
    if (layout_ && layout_->collectionView_ == this)
        layout_->collectionView_ = nullptr;
}

void CollectionView::setLayout(std::shared_ptr<FlowLayout> layout) {
    // A null layout is replaced by a default FlowLayout, so layout_ is always set after this; the
    // rest of the class dereferences it without checking.
    if (!layout)
        layout = std::make_shared<FlowLayout>();
    if (layout_ && layout_->collectionView_ == this)
        layout_->collectionView_ = nullptr;
    layout_ = std::move(layout);
    layout_->collectionView_ = this;
    // The reload waits for the next layoutSubviews, so several setters in a row cause one reload.
    needsReload_ = true;
    setNeedsLayout();
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource) {
    dataSource_ = dataSource;
    needsReload_ = true;
    setNeedsLayout();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate) {
    delegate_ = delegate;
    setScrollDelegate(delegate);
    needsReload_ = true;
    setNeedsLayout();
}

void CollectionView::registerCell(const std::string& reuseIdentifier, CellFactory factory) {
    // Registering the same identifier again replaces its factory.
    factories_[reuseIdentifier] = std::move(factory);
}

std::shared_ptr<CollectionViewCell>
CollectionView::dequeueReusableCell(const std::string& reuseIdentifier, IndexPath) {
    std::shared_ptr<CollectionViewCell> cell;
    auto& pool = reusePool_[reuseIdentifier];
    // Pooled cells are reused last-in first-out. Only reused cells get prepareForReuse; fresh ones
    // come straight from the factory.
    if (!pool.empty()) {
        cell = std::move(pool.back());
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = factories_.find(reuseIdentifier);
    if (factory != factories_.end() && factory->second)
        cell = factory->second();
    // With no factory, or a factory that returns null, the call logs and still returns a plain
    // cell, so the caller never gets null.
    if (!cell) {
        foundation::log("CollectionView: no cell registered for the reuse identifier \"" +
                        reuseIdentifier + "\"");
        cell = std::make_shared<CollectionViewCell>();
    }
    // Stamping the identifier lets recycle put the cell back into the matching pool.
    cell->reuseIdentifier_ = reuseIdentifier;
    return cell;
}

void CollectionView::reloadData() {
    // A reload abandons any move in progress.
    moving_.reset();
    needsReload_ = true;
    reloadNow();
}

void CollectionView::reloadNow() {
    needsReload_ = false;
    // Always taking the first entry works because recycle erases it from visible_.
    while (!visible_.empty())
        recycle(visible_.begin()->first);
    // Selection is by item index, so it is dropped when the data may have changed.
    selected_.reset();
    // A negative count from the data source is treated as zero. Only section 0 is ever asked for.
    itemCount_ = dataSource_ ? std::max(0, dataSource_->numberOfItems(*this, 0)) : 0;
    prepareLayout();
    updateVisibleCells();
}

int CollectionView::numberOfItems(int section) const {
    return section == 0 ? itemCount_ : 0;
}

void CollectionView::prepareLayout() {
    FlowLayout::Section section;
    auto* sizing = dynamic_cast<CollectionViewDelegateFlowLayout*>(delegate_);
    section.itemSizes.reserve(static_cast<size_t>(itemCount_));
    for (int i = 0; i < itemCount_; ++i)
        section.itemSizes.push_back(sizing ? sizing->sizeForItem(*this, *layout_, IndexPath{i})
                                           : layout_->itemSize());
    section.lineSpacing =
        sizing ? sizing->minimumLineSpacing(*this, *layout_, 0) : layout_->minimumLineSpacing();
    section.interitemSpacing = sizing ? sizing->minimumInteritemSpacing(*this, *layout_, 0)
                                      : layout_->minimumInteritemSpacing();
    section.insets = sizing ? sizing->insetForSection(*this, *layout_, 0) : layout_->sectionInset();
    // The bounds size is recorded so layoutSubviews prepares the layout again only when the size
    // changes.
    preparedSize_ = bounds().size;
    layout_->prepare(section, preparedSize_);
    setContentSize(layout_->contentSize());
    // Content that shrank pulls the offset back within it.
    gfx::Point max = maximumContentOffset();
    gfx::Point offset = contentOffset();
    // Each axis is pulled back to its own maximum. An offset y of 400 with a maximum of 200
    // becomes 200, and an x already in range is kept.
    if (offset.x > max.x || offset.y > max.y)
        setContentOffset({std::min(offset.x, max.x), std::min(offset.y, max.y)});
}

gfx::Rect CollectionView::displayedFrame(int item) const {
    const auto& frames = layout_->frames();
    // An index outside the prepared frames gives an empty rect.
    if (item < 0 || static_cast<size_t>(item) >= frames.size())
        return {};
    if (!moving_)
        return frames[static_cast<size_t>(item)];
    // The dragged item keeps its size and is centred on the finger, not on any slot.
    if (item == moving_->from) {
        gfx::Size size = frames[static_cast<size_t>(item)].size;
        return {movingCenter_.x - size.width / 2, movingCenter_.y - size.height / 2, size.width,
                size.height};
    }
    // Exchange swaps only two places: the target item moves into the dragged item's slot and every
    // other item stays.
    if (movementStyle_ == InteractiveMovementStyle::Exchange)
        return frames[static_cast<size_t>(item == moving_->to ? moving_->from : item)];
    // The others close the gap the dragged item left and open one at the target.
    int slot = item > moving_->from ? item - 1 : item;
    if (slot >= moving_->to)
        ++slot;
    return frames[static_cast<size_t>(slot)];
}

void CollectionView::recycle(int item) {
    auto it = visible_.find(item);
    if (it == visible_.end())
        return;
    auto cell = it->second;
    visible_.erase(it);
    cell->removeFromSuperview();
    // The cell goes to the pool for the identifier dequeue stamped on it.
    reusePool_[cell->reuseIdentifier_].push_back(std::move(cell));
}

void CollectionView::updateVisibleCells() {
    // When the frames don't match the item count, the layout is out of date for this count, so
    // nothing is placed until it is prepared again.
    if (layout_->frames().size() != static_cast<size_t>(itemCount_))
        return;
    gfx::Rect visibleRect = bounds();
    // While an animated scroll runs, keep the cells along its way too.
    if (isAnimating())
        visibleRect = visibleRect.unionWith(presentationBounds());
    for (auto it = visible_.begin(); it != visible_.end();) {
        // The iterator moves on before recycle can erase the entry it points at.
        int item = (it++)->first;
        // The dragged item is kept even when it is off screen, so its cell survives the drag.
        bool keep = item < itemCount_ && ((moving_ && moving_->from == item) ||
                                          displayedFrame(item).intersects(visibleRect));
        if (!keep)
            recycle(item);
    }
    for (int i = 0; i < itemCount_; ++i) {
        bool wanted = (moving_ && moving_->from == i) || displayedFrame(i).intersects(visibleRect);
        if (!wanted)
            continue;
        auto found = visible_.find(i);
        std::shared_ptr<CollectionViewCell> cell;
        if (found != visible_.end()) {
            cell = found->second;
        } else {
            // With no data source, no new cells can be made, so the whole pass stops here.
            if (!dataSource_)
                return;
            cell = dataSource_->cellForItem(*this, IndexPath{i});
            if (!cell) {
                foundation::log("CollectionView: the data source gave no cell for item " +
                                std::to_string(i));
                // No entry is made for the item, so the next pass asks the data source again.
                continue;
            }
            visible_[i] = cell;
            if (cell->superview() != this)
                addSubview(cell);
            // A new cell is matched to the stored selection, including one made after selectItem
            // ran while the item was off screen.
            bool selected = selected_ == i;
            if (cell->isSelected() != selected)
                cell->setSelected(selected);
        }
        // Frames are set on kept cells as well as new ones, so movement shifts and layout changes
        // reach every shown cell.
        cell->setFrame(displayedFrame(i));
    }
    if (moving_) {
        // The dragged cell is brought forward so it draws over the cells it passes.
        if (auto it = visible_.find(moving_->from); it != visible_.end())
            bringSubviewToFront(it->second.get());
    }
}

void CollectionView::layoutSubviews() {
    // A pending reload recycles cells and prepares the layout itself, so nothing else is needed in
    // this pass.
    if (needsReload_) {
        reloadNow();
        return;
    }
    if (!(bounds().size == preparedSize_))
        prepareLayout();
    updateVisibleCells();
}

void CollectionView::contentOffsetDidChange() {
    // While a reload is pending, the frames may not match the item count, so scrolling waits for
    // it.
    if (!needsReload_)
        updateVisibleCells();
}

std::vector<CollectionViewCell*> CollectionView::visibleCells() const {
    std::vector<CollectionViewCell*> cells;
    for (const auto& [item, cell] : visible_)
        cells.push_back(cell.get());
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> paths;
    for (const auto& [item, cell] : visible_)
        paths.push_back(IndexPath{item});
    return paths;
}

CollectionViewCell* CollectionView::cellForItem(IndexPath indexPath) const {
    auto it = visible_.find(indexPath.item);
    return it == visible_.end() ? nullptr : it->second.get();
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    for (const auto& [item, shown] : visible_)
        if (shown.get() == cell)
            return IndexPath{item};
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItem(gfx::Point point) const {
    // The layout's hit is ignored when it is beyond the current item count.
    if (auto item = layout_->itemAt(point); item && *item < itemCount_)
        return IndexPath{*item};
    return std::nullopt;
}

std::optional<gfx::Rect> CollectionView::frameForItem(IndexPath indexPath) const {
    const auto& frames = layout_->frames();
    if (indexPath.item < 0 || static_cast<size_t>(indexPath.item) >= frames.size())
        return std::nullopt;
    // This is the layout frame, not the frame shifted by an interactive movement.
    return frames[static_cast<size_t>(indexPath.item)];
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    if (!selected_)
        return {};
    return {IndexPath{*selected_}};
}

void CollectionView::selectItem(IndexPath indexPath) {
    if (indexPath.item < 0 || indexPath.item >= itemCount_)
        return;
    // At most one item is selected; choosing another clears the previous cell's selected look. An
    // item that is not shown has no cell, but its index is still stored and applied when its cell
    // appears.
    if (selected_ && *selected_ != indexPath.item) {
        if (auto* old = cellForItem(IndexPath{*selected_}))
            old->setSelected(false);
    }
    selected_ = indexPath.item;
    if (auto* cell = cellForItem(indexPath))
        cell->setSelected(true);
}

void CollectionView::deselectItem(IndexPath indexPath) {
    // The call does nothing unless this exact item is the selected one.
    if (selected_ != indexPath.item)
        return;
    selected_.reset();
    if (auto* cell = cellForItem(indexPath))
        cell->setSelected(false);
}

bool CollectionView::beginInteractiveMovementForItem(IndexPath indexPath) {
    // Only one move at a time, and only for an item in range that the data source allows to move.
    if (moving_ || !dataSource_ || indexPath.item < 0 || indexPath.item >= itemCount_)
        return false;
    if (!dataSource_->canMoveItem(*this, indexPath))
        return false;
    moving_ = Movement{indexPath.item, indexPath.item};
    movingCenter_ = layout_->frames()[static_cast<size_t>(indexPath.item)].center();
    updateVisibleCells();
    return true;
}

void CollectionView::updateInteractiveMovementTargetPosition(gfx::Point point) {
    if (!moving_)
        return;
    movingCenter_ = point;
    // Over a gap or outside every item, the last target is kept.
    if (auto item = indexPathForItem(point))
        moving_->to = item->item;
    updateVisibleCells();
}

std::optional<IndexPath> CollectionView::movementTarget() const {
    if (!moving_)
        return std::nullopt;
    return IndexPath{moving_->to};
}

void CollectionView::endInteractiveMovement() {
    if (!moving_)
        return;
    Movement m = *moving_;
    // moving_ is cleared before the data source is called, so anything it lays out sees the plain
    // layout frames.
    moving_.reset();
    // A strong reference keeps this view alive while the data source and reloadData run, even if a
    // callback drops its last owner.
    auto keepAlive = weak_from_this().lock();
    if (dataSource_)
        dataSource_->moveItem(*this, IndexPath{m.from}, IndexPath{m.to});
    // Show the data source's order, whatever it made of the move.
    reloadData();
}

void CollectionView::setInteractiveMovementStyle(InteractiveMovementStyle style) {
    movementStyle_ = style;
    // Changing the style during a drag moves the shown cells right away.
    if (moving_)
        updateVisibleCells();
}

void CollectionView::cancelInteractiveMovement() {
    if (!moving_)
        return;
    // Cancelling returns every cell to its layout frame, and the data source is never asked to
    // move anything.
    moving_.reset();
    updateVisibleCells();
}

void CollectionView::touchesBegan(const Touches& touches, const Event& event) {
    // If the tracked touch is judged stale, tracking is dropped so this new touch can take over.
    if (touchId_ >= 0 && isStaleTouch(touchId_, touches, event))
        touchId_ = -1;
    // Only one touch is tracked; others are ignored until it ends or is cancelled.
    if (touchId_ >= 0 || touches.empty())
        return;
    touchId_ = touches.front().identifier;
    touchedItem_.reset();
    // With selection off, the touch is still claimed, so its end or cancel clears touchId_.
    if (!allowsSelection_)
        return;
    if (auto path = indexPathForItem(touches.front().location(this))) {
        touchedItem_ = path->item;
        if (auto* cell = cellForItem(*path))
            cell->setHighlighted(true);
    }
}

void CollectionView::touchesEnded(const Touches& touches, const Event&) {
    auto touch = std::find_if(touches.begin(), touches.end(),
                              [&](const Touch& t) { return t.identifier == touchId_; });
    if (touch == touches.end())
        return;
    touchId_ = -1;
    // touchedItem_ is cleared before anything else, so a callback that starts a new touch finds no
    // leftover item.
    std::optional<int> pressed = touchedItem_;
    touchedItem_.reset();
    if (!pressed)
        return;
    if (auto* cell = cellForItem(IndexPath{*pressed}))
        cell->setHighlighted(false);
    auto path = indexPathForItem(touch->location(this));
    // Selection happens only when the touch is lifted over the same item it began on.
    if (!path || path->item != *pressed)
        return;
    auto keepAlive = weak_from_this().lock();
    std::optional<int> previous = selected_;
    selectItem(*path);
    // The delegate hears of the deselection before the selection, and only when a different item
    // was selected before.
    if (previous && *previous != path->item && delegate_)
        delegate_->didDeselectItem(*this, IndexPath{*previous});
    if (delegate_)
        delegate_->didSelectItem(*this, *path);
}

void CollectionView::touchesCancelled(const Touches& touches, const Event&) {
    // A cancel for some other touch leaves the tracked touch alone.
    bool ours = std::any_of(touches.begin(), touches.end(),
                            [&](const Touch& t) { return t.identifier == touchId_; });
    if (!ours)
        return;
    touchId_ = -1;
    if (touchedItem_) {
        if (auto* cell = cellForItem(IndexPath{*touchedItem_}))
            cell->setHighlighted(false);
    }
    touchedItem_.reset();
}

} // namespace lumora::ui
