#pragma once

#include <compare>
#include <string>

namespace ui {

// A row of a table section, or an item of a collection section. Ordered by section, then row.
struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forItem(int item, int section) { return {section, item}; }
    // The collection view's name for the row.
    int item() const { return row; }

    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
    std::string toString() const { return "[" + std::to_string(section) + ", " + std::to_string(row) + "]"; }
};

} // namespace ui
