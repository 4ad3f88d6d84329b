/*
 * Tests the Database wrapper and DatabaseQueue on a file under a fresh home folder. Bound values
 * come back exactly as stored and are never read as SQL. Every failing statement returns an error
 * and leaves the table unchanged. A writer on a second connection waits for a lock within its busy
 * timeout. A queue serialises work from several threads and runs queued work before its connection
 * closes. Each openDb call opens another connection to the same test.sqlite, so connections in one
 * test share data and locks.
 */
#include <limits>
#include <thread>

#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"
#include "testing/Fresh.h"

using namespace db;

namespace {

class DatabaseTest : public lmtest::Fresh {
protected:
    // On failure this records an expectation with the open error's message and returns null, so
    // callers still ASSERT on the pointer.
    std::unique_ptr<Database> openDb(ConnectionPolicy policy = {})
    {
        auto opened = Database::open(home() / "test.sqlite", policy);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().message);
        return opened ? std::move(opened.value()) : nullptr;
    }
};

TEST_F(DatabaseTest, BoundValuesComeBackAsStoredAndNeverBecomeSql)
{
    auto db = openDb();
    ASSERT_TRUE(db);
    ASSERT_FALSE(db->execute("create table T (name text, n bigint, x real)"));
    // Spliced into the SQL text, this would close the values list and drop the table.
    const std::string hostile = "a'); drop table T; --";
    // Built with an explicit length of 3, so the NUL and the y are kept rather than cut off.
    const std::string withNul("x\0y", 3);
    struct Case {
        Value name, n, x;
    };
    // The cases cover both int64 extremes, non-ASCII text and a NULL in a text and in a real
    // column.
    const Case cases[] = {
        {hostile, std::numeric_limits<int64_t>::max(), 1.5},
        {withNul, std::numeric_limits<int64_t>::min(), -0.25},
        {std::string("汉字"), int64_t(0), nullptr},
        {nullptr, int64_t(7), 2.0},
    };
    for (const auto& c : cases)
        ASSERT_FALSE(db->execute("insert into T (name, n, x) values (?, ?, ?)", {c.name, c.n, c.x}));
    // changes() counts only the last statement's rows, so after four single-row inserts it is 1,
    // not 4.
    EXPECT_EQ(db->changes(), 1);

    auto rows = db->query("select * from T order by rowid");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Row& r = rows.value()[i];
        EXPECT_TRUE(r.at(0) == cases[i].name);
        EXPECT_TRUE(r.at(1) == cases[i].n);
        EXPECT_TRUE(r.at(2) == cases[i].x);
    }
    // Columns answer by name in any case; absent ones and NULLs read as empty.
    const Row& first = rows.value()[0];
    EXPECT_EQ(first.text("NAME"), hostile);
    EXPECT_EQ(first.int64("N"), std::numeric_limits<int64_t>::max());
    // An integer read as text gives its decimal digits.
    EXPECT_EQ(first.text("n"), "9223372036854775807");
    EXPECT_EQ(rows.value()[2].real("x"), 0);
    EXPECT_TRUE(rows.value()[2].isNull("x"));
    EXPECT_TRUE(first.isNull("missing"));
    EXPECT_EQ(first.text("missing"), "");

    // Exactly one match shows that all three bytes were bound and stored, not just the text before
    // the NUL.
    auto found = db->query("select n from T where name = ?", {withNul});
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found.value()[0].int64("n"), std::numeric_limits<int64_t>::min());

    // A real beyond any integer reads as none (a damaged row can hold any real), never a wrapped value.
    ASSERT_FALSE(db->execute("insert into T (name, n, x) values ('big', 1.029e80, -1e300)"));
    auto big = db->query("select n, x from T where name = 'big'");
    ASSERT_TRUE(big);
    // 1.029e80 in the bigint column and -1e300 both lie outside the int64 range, so each reads 0.
    EXPECT_EQ(big.value()[0].int64("n"), 0);
    EXPECT_EQ(big.value()[0].int64("x"), 0);
}

TEST_F(DatabaseTest, EveryFailureComesBackAsAnError)
{
    auto db = openDb();
    ASSERT_TRUE(db);
    ASSERT_FALSE(db->execute("create table T (name text unique)"));
    ASSERT_FALSE(db->execute("insert into T (name) values (?)", {std::string("a")}));
    struct Case {
        const char* sql;
        std::vector<Value> values;
    };
    // In order: a misspelt keyword, an existing table, too few bound values, too many, two
    // statements in one string, a duplicate of the unique 'a', and empty SQL.
    const Case cases[] = {
        {"selec * from T", {}},
        {"create table T (name text)", {}},
        {"insert into T (name) values (?)", {}},
        {"insert into T (name) values (?)", {std::string("b"), std::string("c")}},
        {"insert into T (name) values (?); delete from T", {std::string("d")}},
        {"insert into T (name) values (?)", {std::string("a")}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto error = db->execute(c.sql, c.values);
        ASSERT_TRUE(error);
        EXPECT_NE(error->code, 0);
        EXPECT_FALSE(error->message.empty());
    }
    auto rows = db->query("select name from T");
    ASSERT_TRUE(rows);
    // Only the 'a' inserted before the loop remains, so the second statement's delete never ran.
    ASSERT_EQ(rows->size(), 1u) << "no failed statement changed the table";

    // A missing folder is not created.
    EXPECT_FALSE(Database::open(home() / "no-such-folder" / "x.sqlite"));
}

TEST_F(DatabaseTest, AWriterWaitsForAnotherConnectionWithinTheBusyTimeOut)
{
    auto a = openDb();
    ASSERT_TRUE(a);
    ASSERT_FALSE(a->execute("create table T (n integer)"));
    // With a timeout of 0, a locked write fails at once; patient keeps the default policy.
    auto impatient = openDb({.busyTimeoutMs = 0});
    auto patient = openDb();
    ASSERT_TRUE(impatient && patient);

    // begin immediate takes the write lock now, so both other connections meet it before a
    // commits.
    ASSERT_FALSE(a->execute("begin immediate"));
    ASSERT_FALSE(a->execute("insert into T (n) values (1)"));
    auto busy = impatient->execute("insert into T (n) values (2)");
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->code, 5) << "SQLITE_BUSY";

    std::optional<Error> waited;
    // The patient insert runs on its own thread because it blocks until a commits; the commit
    // below releases it within the default timeout.
    std::thread writer([&] { waited = patient->execute("insert into T (n) values (3)"); });
    ASSERT_FALSE(a->execute("commit"));
    writer.join();
    EXPECT_FALSE(waited) << waited->message;
    auto rows = a->query("select n from T order by n");
    ASSERT_TRUE(rows);
    // Rows 1 and 3 are present; the impatient 2 never landed.
    EXPECT_EQ(rows->size(), 2u);
}

TEST_F(DatabaseTest, QueueSerialisesThreadsAndRunsQueuedWorkBeforeClosing)
{
    // Watches the queue without keeping it alive once this block's last strong reference goes.
    std::weak_ptr<DatabaseQueue> closing;
    {
        auto opened = DatabaseQueue::open(home() / "q.sqlite");
        ASSERT_TRUE(opened);
        auto queue = opened.value();
        queue->inDatabase([](Database& db) { ASSERT_FALSE(db.execute("create table T (n integer)")); });
        std::vector<std::thread> threads;
        // Four threads each run 25 read-then-write blocks and 25 async inserts, so 100 of each.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([queue, t] {
                for (int i = 0; i < 25; ++i) {
                    // A read and a write that must not interleave with another thread's.
                    queue->inDatabase([&](Database& db) {
                        auto count = db.query("select count(*) as c from T");
                        ASSERT_TRUE(count);
                        ASSERT_FALSE(db.execute("insert into T (n) values (?)", {count.value()[0].int64("c")}));
                    });
                    // Async values are -1 - t*100 - i, from -1 to -325, and always negative, so
                    // they are told apart from the counts.
                    queue->async([t, i](Database& db) { (void)db.execute("insert into T (n) values (?)", {int64_t(-1 - t * 100 - i)}); });
                }
            });
        for (auto& th : threads)
            th.join();
        closing = queue;
    }
    // Queued work keeps the connection until it has run.
    holdClockUntil([&] { return closing.expired(); });
    auto reopened = DatabaseQueue::open(home() / "q.sqlite");
    ASSERT_TRUE(reopened);
    reopened.value()->inDatabase([](Database& db) {
        // Each count was taken and written alone, so no two are the same.
        auto counted = db.query("select count(*) as c, count(distinct n) as d from T where n >= 0");
        ASSERT_TRUE(counted);
        EXPECT_EQ(counted.value()[0].int64("c"), 100);
        EXPECT_EQ(counted.value()[0].int64("d"), 100);
        auto queued = db.query("select count(*) as c from T where n < 0");
        ASSERT_TRUE(queued);
        EXPECT_EQ(queued.value()[0].int64("c"), 100) << "queued work ran before the queue closed";
    });
}

} // namespace
