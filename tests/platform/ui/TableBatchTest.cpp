/*
 * Tests reconcileTableBatch, which takes a batch of section and row deletions, insertions and
 * reloads together with the row count of each section before and after. It returns a mapping whose
 * carry gives the new index path of an old row, or nothing when its cell does not carry over, plus
 * an error string. One table of cases traces where every old row lands. The other checks the
 * message for counts that do not fit and for indexes out of range; in those cases carry gives
 * nothing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TableBatch.h"

using namespace ui;

namespace {

// Where every old row lands, section by section; "-" for a row whose cell does not carry over.
std::vector<std::string> landings(const TableBatchMapping& m, const std::vector<int>& rowsBefore)
{
    // One string per old section, with each row's target joined by spaces, e.g. "[0, 0] - [0, 2]".
    std::vector<std::string> out;
    for (int s = 0; s < int(rowsBefore.size()); ++s) {
        std::string line;
        for (int r = 0; r < rowsBefore[size_t(s)]; ++r) {
            const auto to = m.carry({s, r});
            line += (r ? " " : "") + (to ? to->toString() : std::string("-"));
        }
        out.push_back(line);
    }
    return out;
}

TEST(TableBatchTest, SurvivorsKeepTheirOrderAroundDeletionsReloadsAndInsertions)
{
    struct Case {
        const char* what;
        TableBatch batch;
        std::vector<int> before, after;
        std::vector<std::string> expected;
    };
    // In the deletions case, old rows 0, 2 and 4 survive; the insertion at new 0 pushes each down
    // one, and each deletion before a row pulls it up one, so old 0 goes to 1, old 2 to 2 and old
    // 4 to 3, and 5 - 2 + 1 gives 4 rows after.
    const std::vector<Case> cases = {
        {"nothing changes", {}, {2, 1}, {2, 1}, {"[0, 0] [0, 1]", "[1, 0]"}},
        {"deletions count in the old numbering, insertions in the new",
         {.deletedRows = {{0, 1}, {0, 3}}, .insertedRows = {{0, 0}}}, {5}, {4},
         {"[0, 1] - [0, 2] - [0, 3]"}},
        {"a row inserted at the end", {.insertedRows = {{0, 2}}}, {2}, {3}, {"[0, 0] [0, 1]"}},
        {"a reloaded row keeps its place without its cell", {.reloadedRows = {{0, 1}}}, {3}, {3},
         {"[0, 0] - [0, 2]"}},
        {"a deleted section takes its rows; the next moves up", {.deletedSections = {0}}, {2, 2}, {2},
         {"- -", "[0, 0] [0, 1]"}},
        {"an inserted section pushes the later ones down", {.insertedSections = {0}}, {1}, {4, 1},
         {"[1, 0]"}},
        {"a reloaded section carries no cell, whatever its new count", {.reloadedSections = {0}}, {2, 1}, {5, 1},
         {"- -", "[1, 0]"}},
        {"a row deleted inside a deleted section is not checked", {.deletedSections = {0}, .deletedRows = {{0, 9}}},
         {1}, {}, {"-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = reconcileTableBatch(c.batch, c.before, c.after);
        // An empty error means the counts fit the batch.
        EXPECT_EQ(m.error, "");
        EXPECT_EQ(landings(m, c.before), c.expected);
    }
}

TEST(TableBatchTest, ABatchThatDoesNotFitTheCountsSaysWhy)
{
    struct Case {
        TableBatch batch;
        std::vector<int> before, after;
        std::string error;
    };
    // Each section's rows after must equal those before minus deletions plus insertions, so one
    // insert into 1 row needs 2, not 3. The [0, 40] case has fitting counts but an index beyond
    // the 3 old rows.
    const std::vector<Case> cases = {
        {{.insertedRows = {{0, 0}}}, {1}, {3}, "section 0: 1 rows before, 3 after"},
        {{.deletedRows = {{0, 1}}}, {3}, {1}, "section 0: 3 rows before, 1 after"},
        {{.deletedRows = {{0, 40}}}, {3}, {2}, "deleted row [0, 40] out of range"},
        {{.insertedRows = {{0, 3}}}, {2}, {3}, "inserted row [0, 3] out of range"},
        {{.reloadedRows = {{0, 2}}}, {2}, {2}, "reloaded row [0, 2] out of range"},
        {{.deletedRows = {{-1, 0}}}, {2}, {2}, "deleted row [-1, 0] out of range"},
        {{.insertedRows = {{1, 0}}}, {2}, {2}, "inserted row [1, 0] out of range"},
        {{.deletedSections = {2}}, {1, 1}, {1}, "deleted section 2 out of range"},
        {{.reloadedSections = {1}}, {1}, {1}, "reloaded section 1 out of range"},
        {{.insertedSections = {1}}, {1}, {1}, "inserted section 1 out of range"},
        {{}, {1}, {}, "sections: 1 before, 0 after"},
        {{.insertedSections = {0}}, {1}, {1}, "sections: 1 before, 1 after"},
    };
    for (const auto& c : cases) {
        const auto m = reconcileTableBatch(c.batch, c.before, c.after);
        EXPECT_EQ(m.error, c.error);
        // A batch that fails maps no row, not even [0, 0].
        EXPECT_FALSE(m.carry({0, 0})) << c.error;
    }
}

} // namespace
