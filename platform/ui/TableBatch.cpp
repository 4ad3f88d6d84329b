/*
 * Checks a batch of table updates (section and row deletions, insertions and reloads) against the
 * row counts before and after, and works out where each old row lands. reconcileTableBatch
 * validates ranges, maps sections with matchUp, then maps rows within each surviving section that
 * is not reloaded. Any mismatch returns a mapping with its error set. carry looks up an old index
 * path in the result and gives nothing for deleted, reloaded or unknown rows.
 */
#include "platform/ui/TableBatch.h"

#include <climits>

namespace ui {

namespace {
bool inRange(int v, int n)
{
    return v >= 0 && v < n;
}

// Old survivors take, in order, the new places that were not inserted. False when the survivors
// and insertions do not fill the new count exactly.
template <class Deleted, class Inserted>
bool matchUp(int oldN, int newN, Deleted deleted, Inserted inserted, std::vector<int>& map)
{
    // Every old slot starts unmapped, so deleted ones stay -1.
    map.assign(size_t(oldN), -1);
    int to = 0;
    for (int from = 0; from < oldN; ++from) {
        if (deleted(from))
            continue;
        // New slots taken by insertions are skipped before the next survivor gets its place.
        while (to < newN && inserted(to))
            ++to;
        if (to >= newN)
            return false;
        // Example: 4 old, deletions {1, 3}, 3 new, insertion {0}. This gives map [1, -1, 2, -1],
        // with to ending at 3.
        map[size_t(from)] = to++;
    }
    while (to < newN && inserted(to))
        ++to;
    // Trailing insertions must fill the rest exactly; any new slot left over means the counts
    // disagree.
    return to == newN;
}

// The rows of one section, in order, without walking the others.
template <class F>
bool everyRowOf(const std::set<IndexPath>& rows, int section, F f)
{
    // Starts at the first path of the section under section-then-row order and stops at the first
    // path of another section.
    for (auto it = rows.lower_bound({section, INT_MIN}); it != rows.end() && it->section == section; ++it)
        if (!f(*it))
            return false;
    return true;
}

TableBatchMapping failure(std::string why)
{
    TableBatchMapping m;
    m.error = std::move(why);
    return m;
}
} // namespace

std::optional<IndexPath> TableBatchMapping::carry(const IndexPath& old) const
{
    // Out-of-range sections and rows yield nullopt. So do -1 entries, and the empty maps of
    // deleted or reloaded sections.
    if (!inRange(old.section, int(rows.size())))
        return std::nullopt;
    const auto& map = rows[size_t(old.section)];
    if (!inRange(old.row, int(map.size())) || map[size_t(old.row)] < 0)
        return std::nullopt;
    return IndexPath{sections[size_t(old.section)], map[size_t(old.row)]};
}

TableBatchMapping reconcileTableBatch(const TableBatch& u, const std::vector<int>& rowsBefore, const std::vector<int>& rowsAfter)
{
    const int oldCount = int(rowsBefore.size());
    const int newCount = int(rowsAfter.size());
    for (int s : u.deletedSections)
        if (!inRange(s, oldCount))
            return failure("deleted section " + std::to_string(s) + " out of range");
    for (int s : u.reloadedSections)
        if (!inRange(s, oldCount))
            return failure("reloaded section " + std::to_string(s) + " out of range");
    for (int s : u.insertedSections)
        if (!inRange(s, newCount))
            return failure("inserted section " + std::to_string(s) + " out of range");
    for (auto& ip : u.deletedRows)
        if (!inRange(ip.section, oldCount))
            return failure("deleted row " + ip.toString() + " out of range");
    // Reloaded rows can be checked against the old count now. Deleted and inserted rows are
    // checked per section after sections are matched.
    for (auto& ip : u.reloadedRows)
        if (!inRange(ip.section, oldCount) || !inRange(ip.row, rowsBefore[size_t(ip.section)]))
            return failure("reloaded row " + ip.toString() + " out of range");
    for (auto& ip : u.insertedRows)
        if (!inRange(ip.section, newCount))
            return failure("inserted row " + ip.toString() + " out of range");

    TableBatchMapping m;
    if (!matchUp(oldCount, newCount, [&](int s) { return u.deletedSections.count(s) > 0; },
                 [&](int s) { return u.insertedSections.count(s) > 0; }, m.sections))
        return failure("sections: " + std::to_string(oldCount) + " before, " + std::to_string(newCount) + " after");

    // One row map per old section; deleted and reloaded sections keep an empty one.
    m.rows.resize(size_t(oldCount));
    for (int s = 0; s < oldCount; ++s) {
        const int t = m.sections[size_t(s)];
        // Rows of deleted or reloaded sections are not carried.
        if (t < 0 || u.reloadedSections.count(s))
            continue;
        const int oldRows = rowsBefore[size_t(s)];
        const int newRows = rowsAfter[size_t(t)];
        std::string bad;
        // Deleted rows are keyed by the old section s, and inserted rows by the new section t.
        everyRowOf(u.deletedRows, s, [&](const IndexPath& ip) {
            if (!inRange(ip.row, oldRows))
                bad = "deleted row " + ip.toString() + " out of range";
            return bad.empty();
        });
        everyRowOf(u.insertedRows, t, [&](const IndexPath& ip) {
            // The bad.empty() test keeps the first error, which may come from the deleted rows.
            if (bad.empty() && !inRange(ip.row, newRows))
                bad = "inserted row " + ip.toString() + " out of range";
            return bad.empty();
        });
        if (!bad.empty())
            return failure(bad);
        auto& map = m.rows[size_t(s)];
        // Old rows minus deletions plus insertions must equal new rows, or the failure names the
        // new section.
        if (!matchUp(oldRows, newRows, [&](int r) { return u.deletedRows.count({s, r}) > 0; },
                     [&](int r) { return u.insertedRows.count({t, r}) > 0; }, map))
            return failure("section " + std::to_string(t) + ": " + std::to_string(oldRows) + " rows before, " +
                           std::to_string(newRows) + " after");
        // A reloaded row gets a fresh cell in its new place.
        everyRowOf(u.reloadedRows, s, [&](const IndexPath& ip) {
            map[size_t(ip.row)] = -1;
            return true;
        });
    }
    return m;
}

} // namespace ui
