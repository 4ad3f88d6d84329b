#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"

namespace ui {

// One batch of table changes: deletions and reloads in the numbering before it, insertions in the
// numbering after it.
struct TableBatch {
    std::set<int> deletedSections{}, insertedSections{}, reloadedSections{};
    std::set<IndexPath> deletedRows{}, insertedRows{}, reloadedRows{};
};

// Where the rows before a batch are after it. Survivors keep their order and take, in order, the
// places the insertions leave free.
struct TableBatchMapping {
    // Why the batch does not fit the counts before and after it; empty when it does.
    std::string error;
    // Old section -> new section; -1 for a deleted one.
    std::vector<int> sections;
    // Old section -> old row -> new row; -1 for a deleted or reloaded row. Empty for a deleted or
    // reloaded section.
    std::vector<std::vector<int>> rows;

    // The new place of an old row, or nullopt when its cell cannot carry over.
    std::optional<IndexPath> carry(const IndexPath& old) const;
};

// Matches a batch against the row counts of each section before and after it.
//   auto m = reconcileTableBatch(batch, {3}, {2});   // batch deletes row [0, 1]
//   m.carry({0, 2})                                  // -> [0, 1]
TableBatchMapping reconcileTableBatch(const TableBatch& batch, const std::vector<int>& rowsBefore,
                                      const std::vector<int>& rowsAfter);

} // namespace ui
