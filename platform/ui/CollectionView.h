#pragma once

#include "ui/EdgeInsets.h"
#include "ui/FlowLayout.h"
#include "ui/IndexPath.h"
#include "ui/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::ui {

class CollectionView;
class CollectionViewCell;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfItems(CollectionView& collectionView, int section) = 0;
    // Return a cell from collectionView.dequeueReusableCell.
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& collectionView,
                                                            IndexPath indexPath) = 0;
    virtual bool canMoveItem(CollectionView&, IndexPath) { return false; }
    // The end of an interactive movement: the item dragged from `from` was
    // dropped at `to`; the data source updates its model.
    virtual void moveItem(CollectionView&, IndexPath /*from*/, IndexPath /*to*/) {}
};

class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual void didSelectItem(CollectionView&, IndexPath) {}
    virtual void didDeselectItem(CollectionView&, IndexPath) {}
};

// The sizing questions of a flow layout. Each answer defaults to the
// layout's own value.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    virtual gfx::Size sizeForItem(CollectionView&, FlowLayout& layout, IndexPath) {
        return layout.itemSize();
    }
    virtual double minimumLineSpacing(CollectionView&, FlowLayout& layout, int /*section*/) {
        return layout.minimumLineSpacing();
    }
    virtual double minimumInteritemSpacing(CollectionView&, FlowLayout& layout, int /*section*/) {
        return layout.minimumInteritemSpacing();
    }
    virtual EdgeInsets insetForSection(CollectionView&, FlowLayout& layout, int /*section*/) {
        return layout.sectionInset();
    }
};

// How the other items make room while one is dragged, to show what the
// drop will do: close its gap and open one at the target (Insertion), or
// let only the item at the target take the dragged item's place (Exchange).
enum class InteractiveMovementStyle { Insertion, Exchange };

// A scrolling grid of cells with one section, placed by a flow layout. Cells
// are made by registered factories and reused as they scroll out of view. A
// tap selects an item; an interactive movement drags one item to another
// place and ends in the data source's moveItem.
class CollectionView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;

    explicit CollectionView(const gfx::Rect& frame = {},
                            std::shared_ptr<FlowLayout> layout = std::make_shared<FlowLayout>());
    ~CollectionView() override;

    FlowLayout& layout() const { return *layout_; }
    void setLayout(std::shared_ptr<FlowLayout> layout);

    CollectionViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(CollectionViewDataSource* dataSource);
    CollectionViewDelegate* delegate() const { return delegate_; }
    // A delegate that is also a CollectionViewDelegateFlowLayout sizes the items.
    void setDelegate(CollectionViewDelegate* delegate);

    void registerCell(const std::string& reuseIdentifier, CellFactory factory);
    template <typename Cell> void registerCell(const std::string& reuseIdentifier) {
        registerCell(reuseIdentifier, [] { return std::make_shared<Cell>(); });
    }
    // A reused cell (after prepareForReuse) or a new one from the factory.
    // An identifier nobody registered is logged and gets a plain cell.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier,
                                                            IndexPath indexPath);
    template <typename Cell>
    std::shared_ptr<Cell> dequeue(const std::string& reuseIdentifier, IndexPath indexPath) {
        return std::dynamic_pointer_cast<Cell>(dequeueReusableCell(reuseIdentifier, indexPath));
    }

    // Asks the data source again for the count and the visible cells, and
    // clears the selection.
    void reloadData();
    int numberOfItems(int section = 0) const;

    std::vector<CollectionViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    // The visible cell of an item, or null.
    CollectionViewCell* cellForItem(IndexPath indexPath) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    // The item under a point of this view (content coordinates), or none.
    std::optional<IndexPath> indexPathForItem(gfx::Point point) const;
    std::optional<gfx::Rect> frameForItem(IndexPath indexPath) const;

    // Selection (one item at a time). Selecting in code tells no delegate.
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    void selectItem(IndexPath indexPath);
    void deselectItem(IndexPath indexPath);

    // Interactive movement, as a long press drives it. begin fails when an
    // item is moving already, the item does not exist or the data source
    // does not let it move.
    bool beginInteractiveMovementForItem(IndexPath indexPath);
    // The moving cell follows the point (content coordinates); the item under
    // it becomes the drop target and the other cells make room.
    void updateInteractiveMovementTargetPosition(gfx::Point point);
    void endInteractiveMovement();
    void cancelInteractiveMovement();
    // Insertion unless set; match what the data source's moveItem makes of
    // the drop.
    InteractiveMovementStyle interactiveMovementStyle() const { return movementStyle_; }
    void setInteractiveMovementStyle(InteractiveMovementStyle style);
    bool isMovingItem() const { return moving_.has_value(); }
    std::optional<IndexPath> movementTarget() const;

    void layoutSubviews() override;
    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;

protected:
    void contentOffsetDidChange() override;

private:
    struct Movement {
        int from = 0;
        int to = 0;
    };

    void reloadNow();
    void prepareLayout();
    // Shows cells for the items in view, reusing those that left it.
    void updateVisibleCells();
    void recycle(int item);
    // Where an item is drawn now: moved around while an item is dragged.
    gfx::Rect displayedFrame(int item) const;

    std::shared_ptr<FlowLayout> layout_;
    CollectionViewDataSource* dataSource_ = nullptr;
    CollectionViewDelegate* delegate_ = nullptr;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> reusePool_;
    std::map<int, std::shared_ptr<CollectionViewCell>> visible_;
    int itemCount_ = 0;
    bool needsReload_ = true;
    gfx::Size preparedSize_;
    bool allowsSelection_ = true;
    std::optional<int> selected_;
    std::optional<Movement> moving_;
    InteractiveMovementStyle movementStyle_ = InteractiveMovementStyle::Insertion;
    gfx::Point movingCenter_;
    std::optional<int> touchedItem_;
    int touchId_ = -1;
};

} // namespace lumora::ui
