#pragma once

#include "ui/IndexPath.h"
#include "ui/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::ui {

class TableView;
class TableViewCell;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRows(TableView& tableView, int section) = 0;
    // Return a cell from tableView.dequeueReusableCell.
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView& tableView,
                                                      IndexPath indexPath) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // Defaults to the table's rowHeight.
    virtual double heightForRow(TableView& tableView, IndexPath indexPath);
    virtual void didSelectRow(TableView&, IndexPath) {}
};

// A vertical list of rows in one section, with rows made by registered
// factories (or standard cells) and reused as they scroll out of view.
class TableView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;

    explicit TableView(const gfx::Rect& frame = {});

    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TableViewDelegate* delegate);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);

    void registerCell(const std::string& reuseIdentifier, CellFactory factory);
    template <typename Cell> void registerCell(const std::string& reuseIdentifier) {
        registerCell(reuseIdentifier, [] { return std::make_shared<Cell>(); });
    }
    // A reused cell (after prepareForReuse), a new one from the factory, or a
    // standard cell when the identifier has no factory.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier,
                                                       IndexPath indexPath);
    template <typename Cell>
    std::shared_ptr<Cell> dequeue(const std::string& reuseIdentifier, IndexPath indexPath) {
        return std::dynamic_pointer_cast<Cell>(dequeueReusableCell(reuseIdentifier, indexPath));
    }

    void reloadData();
    int numberOfRows(int section = 0) const;
    std::optional<gfx::Rect> rectForRow(IndexPath indexPath) const;
    std::optional<IndexPath> indexPathForRow(gfx::Point point) const;
    TableViewCell* cellForRow(IndexPath indexPath) const;
    std::vector<TableViewCell*> visibleCells() const;

    std::optional<IndexPath> indexPathForSelectedRow() const;
    void selectRow(IndexPath indexPath);
    void deselectRow(IndexPath indexPath);

    void layoutSubviews() override;
    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;

protected:
    void contentOffsetDidChange() override;

private:
    void reloadNow();
    void updateVisibleCells();
    void recycle(int row);
    gfx::Rect rowRect(int row) const;

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    double rowHeight_ = 44;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
    std::map<int, std::shared_ptr<TableViewCell>> visible_;
    std::vector<double> rowTops_; // one more than rows: the last is the content height
    bool needsReload_ = true;
    double preparedWidth_ = -1;
    std::optional<int> selected_;
    std::optional<int> touchedRow_;
    int touchId_ = -1;
};

} // namespace lumora::ui
