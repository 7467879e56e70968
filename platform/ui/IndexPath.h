#pragma once

namespace lumora::ui {

// A position in a collection or table. Both hold one section here, but the
// section is kept so index paths read like the ones screens are written with.
struct IndexPath {
    int item = 0;
    int section = 0;

    static IndexPath forItem(int item, int section = 0) { return {item, section}; }
    static IndexPath forRow(int row, int section = 0) { return {row, section}; }
    int row() const { return item; }

    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

} // namespace lumora::ui
