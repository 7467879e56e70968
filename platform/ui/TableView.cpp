/*
 * Lays out one section of rows from a data source, with heights from the delegate or rowHeight.
 * Setters only mark needsReload_ and request layout; layoutSubviews then runs reloadNow, which
 * recycles every visible cell, rebuilds the row tops and content size, and calls
 * updateVisibleCells, which asks for cells only for rows crossing the visible area. Cells leaving
 * view go into per-identifier pools that dequeueReusableCell draws from. Selection is kept as a
 * row number, not in cells, and is reapplied when that row's cell is placed.
 */
#include "ui/TableView.h"

#include "foundation/Log.h"
#include "ui/Control.h"
#include "ui/TableViewCell.h"

#include <algorithm>

namespace lumora::ui {

double TableViewDelegate::heightForRow(TableView& tableView, IndexPath) {
    return tableView.rowHeight();
}

TableView::TableView(const gfx::Rect& frame) : ScrollView(frame) {
    setBackgroundColor(gfx::Color::white());
}

void TableView::setDataSource(TableViewDataSource* dataSource) {
    dataSource_ = dataSource;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    delegate_ = delegate;
    setScrollDelegate(delegate);
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setRowHeight(double height) {
    rowHeight_ = std::max(0.0, height);
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::registerCell(const std::string& reuseIdentifier, CellFactory factory) {
    factories_[reuseIdentifier] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier,
                                                              IndexPath) {
    auto& pool = reusePool_[reuseIdentifier];
    if (!pool.empty()) {
        // Last in, first out; prepareForReuse runs before the data source sees the cell.
        auto cell = std::move(pool.back());
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    std::shared_ptr<TableViewCell> cell;
    auto factory = factories_.find(reuseIdentifier);
    if (factory != factories_.end() && factory->second)
        cell = factory->second();
    if (!cell)
        cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, reuseIdentifier);
    // Stamped even on a factory-made cell, so recycle returns it to the pool of the identifier it
    // was asked for by.
    cell->reuseIdentifier_ = reuseIdentifier;
    return cell;
}

void TableView::reloadData() {
    needsReload_ = true;
    reloadNow();
}

void TableView::reloadNow() {
    needsReload_ = false;
    // recycle erases the first entry each time, so the loop ends with visible_ empty and every
    // row's cell asked for anew.
    while (!visible_.empty())
        recycle(visible_.begin()->first);
    selected_.reset();
    int rows = dataSource_ ? std::max(0, dataSource_->numberOfRows(*this, 0)) : 0;
    rowTops_.assign(1, 0);
    for (int i = 0; i < rows; ++i) {
        double h = delegate_ ? delegate_->heightForRow(*this, IndexPath{i}) : rowHeight_;
        // Running sums: heights 44 and 60 give rowTops_ {0, 44, 104}, so row i spans rowTops_[i]
        // to rowTops_[i + 1] and the content is 104 tall; negative heights count as 0.
        rowTops_.push_back(rowTops_.back() + std::max(0.0, h));
    }
    preparedWidth_ = bounds().width();
    setContentSize({preparedWidth_, rowTops_.back()});
    gfx::Point max = maximumContentOffset();
    // When the content shrank below the current scroll, the offset is pulled back to the new
    // maximum.
    if (contentOffset().y > max.y)
        setContentOffset({contentOffset().x, max.y});
    updateVisibleCells();
}

int TableView::numberOfRows(int section) const {
    return section == 0 ? static_cast<int>(rowTops_.size()) - 1 : 0;
}

gfx::Rect TableView::rowRect(int row) const {
    auto r = static_cast<size_t>(row);
    // No range check: row must be 0 to numberOfRows() - 1, as rectForRow checks.
    return {0, rowTops_[r], bounds().width(), rowTops_[r + 1] - rowTops_[r]};
}

std::optional<gfx::Rect> TableView::rectForRow(IndexPath indexPath) const {
    if (indexPath.row() < 0 || indexPath.row() >= numberOfRows())
        return std::nullopt;
    return rowRect(indexPath.row());
}

std::optional<IndexPath> TableView::indexPathForRow(gfx::Point point) const {
    if (point.x < 0 || point.x >= bounds().width() || numberOfRows() == 0)
        return std::nullopt;
    // Finds the first top above y; the row is the one before it. With tops {0, 44, 104}, y 50
    // gives row 1; y below 0 or at 104 or past gives none; a zero-height row is never hit.
    auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), point.y);
    if (it == rowTops_.begin() || it == rowTops_.end())
        return std::nullopt;
    return IndexPath::forRow(static_cast<int>(it - rowTops_.begin()) - 1);
}

void TableView::recycle(int row) {
    auto it = visible_.find(row);
    if (it == visible_.end())
        return;
    auto cell = it->second;
    visible_.erase(it);
    cell->removeFromSuperview();
    // Cleared before pooling so a reused cell does not arrive selected or highlighted.
    if (cell->isSelected())
        cell->setSelected(false);
    if (cell->isHighlighted())
        cell->setHighlighted(false);
    reusePool_[cell->reuseIdentifier_].push_back(std::move(cell));
}

void TableView::updateVisibleCells() {
    int rows = numberOfRows();
    gfx::Rect visibleRect = bounds();
    // While an animated scroll runs, keep the cells along its way too.
    if (isAnimating())
        visibleRect = visibleRect.unionWith(presentationBounds());
    for (auto it = visible_.begin(); it != visible_.end();) {
        // Advanced before recycle erases the entry it pointed to.
        int row = (it++)->first;
        // Rows past the current count are dropped too, after the data shrank.
        if (row >= rows || !rowRect(row).intersects(visibleRect))
            recycle(row);
    }
    for (int i = 0; i < rows; ++i) {
        gfx::Rect rect = rowRect(i);
        if (!rect.intersects(visibleRect))
            continue;
        auto found = visible_.find(i);
        std::shared_ptr<TableViewCell> cell;
        if (found != visible_.end()) {
            cell = found->second;
        } else {
            // Without a data source no new cells can be made, so the pass stops here.
            if (!dataSource_)
                return;
            cell = dataSource_->cellForRow(*this, IndexPath::forRow(i));
            if (!cell) {
                foundation::log("TableView: the data source gave no cell for row " +
                                std::to_string(i));
                // The row stays empty and is asked for again on the next pass.
                continue;
            }
            visible_[i] = cell;
            if (cell->superview() != this)
                addSubview(cell);
            // Reapplies a selection made while the row was off screen.
            if (selected_ == i)
                cell->setSelected(true);
        }
        cell->setFrame(rect);
    }
}

void TableView::layoutSubviews() {
    // A pending reload or a new width rebuilds everything; otherwise only the visible cells are
    // updated.
    if (needsReload_ || bounds().width() != preparedWidth_) {
        reloadNow();
        return;
    }
    updateVisibleCells();
}

void TableView::contentOffsetDidChange() {
    // While a reload is pending the row tops may be stale, so scrolling waits for layout.
    if (!needsReload_)
        updateVisibleCells();
}

TableViewCell* TableView::cellForRow(IndexPath indexPath) const {
    auto it = visible_.find(indexPath.row());
    return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() const {
    std::vector<TableViewCell*> cells;
    for (const auto& [row, cell] : visible_)
        cells.push_back(cell.get());
    return cells;
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (!selected_)
        return std::nullopt;
    return IndexPath::forRow(*selected_);
}

void TableView::selectRow(IndexPath indexPath) {
    if (indexPath.row() < 0 || indexPath.row() >= numberOfRows())
        return;
    if (selected_ && *selected_ != indexPath.row()) {
        if (auto* old = cellForRow(IndexPath::forRow(*selected_)))
            old->setSelected(false);
    }
    selected_ = indexPath.row();
    if (auto* cell = cellForRow(indexPath))
        cell->setSelected(true);
}

void TableView::deselectRow(IndexPath indexPath) {
    if (selected_ != indexPath.row())
        return;
    selected_.reset();
    if (auto* cell = cellForRow(indexPath))
        cell->setSelected(false);
}

void TableView::touchesBegan(const Touches& touches, const Event& event) {
    // A held touch that isStaleTouch reports stale is dropped, so a new touch can start.
    if (touchId_ >= 0 && isStaleTouch(touchId_, touches, event))
        touchId_ = -1;
    // Only one touch is followed at a time; others are ignored until it ends.
    if (touchId_ >= 0 || touches.empty())
        return;
    touchId_ = touches.front().identifier;
    touchedRow_.reset();
    if (auto path = indexPathForRow(touches.front().location(this))) {
        touchedRow_ = path->row();
        if (auto* cell = cellForRow(*path))
            cell->setHighlighted(true);
    }
}

void TableView::touchesEnded(const Touches& touches, const Event&) {
    auto touch = std::find_if(touches.begin(), touches.end(),
                              [&](const Touch& t) { return t.identifier == touchId_; });
    if (touch == touches.end())
        return;
    touchId_ = -1;
    std::optional<int> pressed = touchedRow_;
    touchedRow_.reset();
    if (!pressed)
        return;
    if (auto* cell = cellForRow(IndexPath::forRow(*pressed)))
        cell->setHighlighted(false);
    auto path = indexPathForRow(touch->location(this));
    // A row is chosen only when the finger lifts inside the row it pressed.
    if (!path || path->row() != *pressed)
        return;
    // Holds the table alive through selectRow and the delegate call, when it is owned by a
    // shared_ptr.
    auto keepAlive = weak_from_this().lock();
    selectRow(*path);
    if (delegate_)
        delegate_->didSelectRow(*this, *path);
}

void TableView::touchesCancelled(const Touches& touches, const Event&) {
    bool ours = std::any_of(touches.begin(), touches.end(),
                            [&](const Touch& t) { return t.identifier == touchId_; });
    if (!ours)
        return;
    touchId_ = -1;
    if (touchedRow_) {
        if (auto* cell = cellForRow(IndexPath::forRow(*touchedRow_)))
            cell->setHighlighted(false);
    }
    touchedRow_.reset();
}

} // namespace lumora::ui
