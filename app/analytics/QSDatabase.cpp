/*
 * Keeps the analytics data in one SQLite file. The process-wide shared store is opened lazily at
 * the default path and bound to a serial queue, while openAt gives a store with no queue. Opening
 * runs connect and then prepareSchema, which builds or migrates the tables step by step up to the
 * current version; if either fails, the files are deleted and the open is tried once more. The
 * data methods check they run on the bound queue, then go through update, scalar or count, which
 * turn SQLite errors into false, nullopt or 0, and multi-step changes run inside named savepoints.
 */
#include "app/analytics/QSDatabase.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>

#include "platform/core/Assert.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Locked.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"

namespace {

// The lazily opened shared store: null until a sharedDatabase() call succeeds, and null again
// after selfDestroy().
struct Shared {
    std::shared_ptr<QSDatabase> store;
};

// Every read or change of the shared store, whether opening it or dropping it, goes through this
// one process-local holder's with().
core::Locked<Shared>& shared()
{
    return core::ProcessLocal<core::Locked<Shared>>::get();
}

// One queue for every tracker of the process, since the store is used from it alone: a tracker
// made after selfDestroy() or a process reset queues behind the work of the one before, so two
// never use the store at once and one's confirmed upload cannot delete a batch the other is
// sending. Never reset.
struct StoreQueue {
    const std::shared_ptr<core::DispatchQueue> queue = core::DispatchQueue::serial("com.kelvora.tallymetry");
    void reset() {}
};

// The version prepareSchema must reach. Each migration step there ends by writing the next number,
// and a store that stops short of this value is rejected.
const int kSchemaVersion = 3;

// Deletes the database and its rollback journal, which is the journal used because the write-ahead
// log is off. Errors, such as a file already gone, are dropped so that a retry or selfDestroy goes
// on regardless.
void removeStoreFiles(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(path.string() + "-journal", ignored);
}

} // namespace

// A failure to create the folder is ignored here and left for the open to report.
std::filesystem::path QSDatabase::defaultPath()
{
    const auto folder = core::Paths::library() / "Documentation";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder / "tallymetry.sqlite";
}

// A failed open leaves the holder empty, so the next call tries again. The queue is bound only to
// this store, which turns on the queue checks in its data methods.
std::shared_ptr<QSDatabase> QSDatabase::sharedDatabase()
{
    return shared().with([](Shared& holder) {
        if (!holder.store) {
            holder.store = openAt(defaultPath());
            if (holder.store)
                holder.store->m_queue = queue();
        }
        return holder.store;
    });
}

// Returns a reference to the one process-local queue, so every caller gets the same queue object.
const std::shared_ptr<core::DispatchQueue>& QSDatabase::queue()
{
    return core::ProcessLocal<StoreQueue>::get().queue;
}

// The path is read before the pointer is dropped. Other holders of the shared_ptr keep the object
// alive on a deleted file, and the next sharedDatabase() opens a new store at the default path.
void QSDatabase::selfDestroy()
{
    shared().with([](Shared& holder) {
        if (!holder.store)
            return;
        const auto path = holder.store->path();
        holder.store.reset();
        removeStoreFiles(path);
    });
}

std::unique_ptr<db::Database> QSDatabase::connect(const std::filesystem::path& path)
{
    // No write-ahead log: the store's size is read from its one file, and a damaged file then
    // shows itself at the first statement rather than inside the open.
    db::ConnectionPolicy policy;
    policy.busyTimeoutMs = 30;
    policy.writeAheadLog = false;
    auto opened = db::Database::open(path, policy);
    if (!opened)
        return nullptr;
    auto connection = std::move(opened.value());
    if (connection->execute("PRAGMA auto_vacuum = FULL;") || connection->execute("PRAGMA foreign_keys = ON;"))
        return nullptr;
    return connection;
}

// Makes at most two attempts. The first uses the file as it is; if the connection or the schema
// fails, the second deletes the files and starts on an empty database. For example, a file that is
// not a database fails the first query in prepareSchema, is removed and is rebuilt; if that also
// fails, the result is nullptr.
std::shared_ptr<QSDatabase> QSDatabase::openAt(const std::filesystem::path& path)
{
    std::shared_ptr<QSDatabase> store;
    for (int attempt = 0; attempt < 2 && !store; ++attempt) {
        if (attempt == 1)
            removeStoreFiles(path);
        if (auto connection = connect(path)) {
            // new is used rather than make_shared because the constructor is private.
            store.reset(new QSDatabase(path, std::move(connection)));
            if (!store->prepareSchema())
                store.reset();
        }
    }
    return store;
}

QSDatabase::QSDatabase(std::filesystem::path path, std::unique_ptr<db::Database> connection)
    : m_path(std::move(path)), m_db(std::move(connection))
{
}

// A store without a queue skips the check. That covers any store from openAt, and the shared one
// before sharedDatabase binds it, as during prepareSchema.
void QSDatabase::checkQueue() const
{
    if (m_queue)
        LM_ASSERT_ON_QUEUE(*m_queue);
}

// Runs the statements as one plain transaction. At the first failing statement it rolls back and
// returns false, so a migration step is either applied whole or not at all.
bool QSDatabase::inTransaction(const std::vector<std::string>& statements)
{
    if (m_db->execute("BEGIN"))
        return false;
    for (const auto& sql : statements)
        if (m_db->execute(sql)) {
            m_db->execute("ROLLBACK");
            return false;
        }
    return !m_db->execute("COMMIT");
}

bool QSDatabase::prepareSchema()
{
    // The first query also tells a damaged file apart from a missing table.
    auto version = m_db->query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'information'");
    // An unreadable file fails here, which sends openAt to its second attempt.
    if (!version)
        return false;
    // Each step rereads the version. A missing information table reads as 0, because count turns
    // the failed MAX query into 0. A new file therefore runs all three steps in order, writing 1,
    // then 2, then 3, while a file already at 2 runs only the last.
    if (schemaVersion() == 0
        && !inTransaction({"CREATE TABLE head_metrics (metrics_id INTEGER PRIMARY KEY AUTOINCREMENT, upload_num INTEGER, json_str TEXT)",
                           "CREATE TABLE events (event_id INTEGER PRIMARY KEY AUTOINCREMENT, metrics_id INTEGER, json_str TEXT NOT NULL)",
                           "CREATE TABLE information (scheme_version INTEGER PRIMARY KEY, last_upload_num INTEGER, last_session_num INTEGER, "
                           "last_session_start INTEGER, last_close_event_id INTEGER, last_close_event_json TEXT, app_key CHAR(64), opt_out BOOLEAN)",
                           "INSERT INTO information (scheme_version, last_upload_num, last_session_num, opt_out) values (1, 0, 0, 0)"}))
        return false;
    if (schemaVersion() <= 1
        && !inTransaction({"ALTER TABLE information ADD activated BOOLEAN", "UPDATE information set activated = 0",
                           "UPDATE information set scheme_version = 2"}))
        return false;
    if (schemaVersion() <= 2
        && !inTransaction({"ALTER TABLE information ADD upload_refusals INTEGER", "UPDATE information set upload_refusals = 0",
                           "ALTER TABLE head_metrics ADD created REAL", "UPDATE information set scheme_version = 3"}))
        return false;
    // Also false for a file at a higher version, e.g. 4: no step runs, 4 differs from 3, and
    // openAt then deletes the file and starts over.
    return schemaVersion() == kSchemaVersion;
}

// Binds the values to the ? placeholders in order; the default empty list suits statements that
// have none. True means success, the opposite sense of execute.
bool QSDatabase::update(const std::string& sql, const std::vector<db::Value>& values)
{
    return !m_db->execute(sql, values);
}

// Gives the first column of the first row; a failed query, no rows or an empty row give nullopt.
std::optional<db::Value> QSDatabase::scalar(const std::string& sql)
{
    auto rows = m_db->query(sql);
    if (!rows || rows->empty() || rows.value()[0].size() == 0)
        return std::nullopt;
    return rows.value()[0].at(0);
}

// Only an integer value counts. NULL, text or a real give 0, as does MAX over an empty table.
int QSDatabase::count(const std::string& sql)
{
    auto value = scalar(sql);
    return value && std::holds_alternative<int64_t>(*value) ? int(std::get<int64_t>(*value)) : 0;
}

// Savepoint names are the library's own constants, never outside text.
bool QSDatabase::beginTransaction(const std::string& name)
{
    checkQueue();
    return update("SAVEPOINT " + name);
}

bool QSDatabase::releaseTransaction(const std::string& name)
{
    checkQueue();
    return update("RELEASE SAVEPOINT " + name);
}

bool QSDatabase::rollbackTransaction(const std::string& name)
{
    checkQueue();
    // A rolled-back savepoint stays open until released.
    return update("ROLLBACK TO SAVEPOINT " + name) && releaseTransaction(name);
}

int QSDatabase::schemaVersion()
{
    checkQueue();
    return count("SELECT MAX(scheme_version) FROM information;");
}

std::optional<std::string> QSDatabase::appKey()
{
    checkQueue();
    auto value = scalar("SELECT app_key FROM information");
    if (value && std::holds_alternative<std::string>(*value))
        return std::get<std::string>(*value);
    return std::nullopt;
}

bool QSDatabase::setAppKey(const std::string& key)
{
    checkQueue();
    return update("UPDATE information SET app_key = ?", {key});
}

// Adds one to the counter column and reads it back inside a savepoint, so number receives the new
// value; e.g. last_session_num 4 gives 5. On any failure the savepoint is rolled back, the column
// keeps its old value and number is left untouched.
bool QSDatabase::increment(const std::string& savepoint, const std::string& column, int64_t& number)
{
    if (!beginTransaction(savepoint))
        return false;
    if (update("UPDATE information SET " + column + " = (" + column + " + 1)")) {
        auto value = scalar("SELECT " + column + " FROM information");
        // The release is part of the condition, so number is set only once the increment has been
        // released into the enclosing transaction.
        if (value && std::holds_alternative<int64_t>(*value) && releaseTransaction(savepoint)) {
            number = std::get<int64_t>(*value);
            return true;
        }
    }
    rollbackTransaction(savepoint);
    return false;
}

bool QSDatabase::incrementSessionNumberByOneAsNewSessionNumber(int64_t& number)
{
    checkQueue();
    return increment("increase_session_number", "last_session_num", number);
}

bool QSDatabase::incrementUploadNumberByOneAsNewUploadNumber(int64_t& number)
{
    checkQueue();
    return increment("increase_upload_number", "last_upload_num", number);
}

// The column may hold a real, an integer or NULL: the initial insert leaves it NULL, and a reset
// writes the integer 0. NULL and any other type read as 0.
double QSDatabase::lastSessionStartTimestamp()
{
    checkQueue();
    auto value = scalar("SELECT last_session_start FROM information");
    if (!value)
        return 0;
    if (auto* real = std::get_if<double>(&*value))
        return *real;
    if (auto* whole = std::get_if<int64_t>(&*value))
        return double(*whole);
    return 0;
}

bool QSDatabase::setLastSessionStartTimestamp(double seconds)
{
    checkQueue();
    return update("UPDATE information SET last_session_start = ?", {seconds});
}

bool QSDatabase::queueCloseEvent(const std::optional<std::string>& line)
{
    checkQueue();
    // nullopt stores SQL NULL, which clears the pending close record.
    return update("UPDATE information SET last_close_event_json = ?", {line ? db::Value(*line) : db::Value(nullptr)});
}

// Reads the pending record and then clears it, so a later call gives nullopt until queueCloseEvent
// stores another.
std::optional<std::string> QSDatabase::dequeueCloseEvent()
{
    checkQueue();
    auto value = scalar("SELECT last_close_event_json FROM information");
    queueCloseEvent(std::nullopt);
    if (value && std::holds_alternative<std::string>(*value))
        return std::get<std::string>(*value);
    return std::nullopt;
}

bool QSDatabase::saveEventWithJsonString(const std::string& line)
{
    checkQueue();
    // New events get metrics_id NULL, which marks them as not yet in any batch.
    return update("INSERT INTO events (json_str) VALUES (?)", {line});
}

bool QSDatabase::saveMetricsWithJsonString(const std::string& line, int64_t uploadNumber, int64_t& metricsId)
{
    checkQueue();
    if (!update("INSERT into head_metrics (upload_num, json_str, created) VALUES (?, ?, ?)", {uploadNumber, line, core::now()}))
        return false;
    // Set only after the insert succeeds. created holds the current time, which oldestBatchTime
    // reads.
    metricsId = m_db->lastInsertRowId();
    return true;
}

bool QSDatabase::markEventsForUpload(int64_t metricsId)
{
    checkQueue();
    // Assigns every unassigned event to the batch just saved; events saved afterwards stay NULL
    // and go into the next batch.
    return update("UPDATE events SET metrics_id = ? WHERE metrics_id IS NULL", {metricsId});
}

int QSDatabase::metricsCount()
{
    checkQueue();
    return count("SELECT count(*) FROM head_metrics;");
}

int QSDatabase::eventCount()
{
    checkQueue();
    return count("SELECT count(*) FROM events;");
}

int QSDatabase::unmarkEventCount()
{
    checkQueue();
    return count("SELECT count(*) FROM events WHERE metrics_id is NULL");
}

std::string QSDatabase::jsonStringForUploading()
{
    checkQueue();
    // Joins every stored line with nothing between them, grouped by batch. Ordering by id and then
    // by the 0/1 tag puts each batch header before its events. Unmarked events have id NULL, and
    // because SQLite sorts NULL first, they come before every batch. The result is empty when the
    // query fails.
    auto rows = m_db->query("SELECT * FROM (   SELECT h.json_str As 'json', h.metrics_id as 'id', 0 FROM head_metrics h  UNION ALL "
                            "  SELECT e.json_str as 'json', e.metrics_id as 'id', 1 FROM events e) ORDER BY 2, 3");
    std::string text;
    if (rows)
        for (const auto& row : rows.value())
            text += row.text("json");
    return text;
}

// Stops at the first failing statement and rolls back the savepoint, so the statements take effect
// together or not at all.
bool QSDatabase::runInSavepoint(const std::string& name, const std::vector<std::string>& statements)
{
    if (!beginTransaction(name))
        return false;
    for (const auto& sql : statements)
        if (!update(sql)) {
            rollbackTransaction(name);
            return false;
        }
    return releaseTransaction(name);
}

bool QSDatabase::deleteUploadedData()
{
    checkQueue();
    // Keeps events not yet assigned to a batch. All batch headers are deleted, and the refusal
    // count starts again at 0.
    return runInSavepoint("delete_upload_data", {"DELETE FROM events WHERE metrics_id IS NOT NULL", "DELETE FROM head_metrics",
                                                 "UPDATE information SET upload_refusals = 0"});
}

bool QSDatabase::resetDatabase()
{
    checkQueue();
    // Clears the stored lines and the counters, but keeps app_key, opt_out, activated and the
    // schema version.
    return runInSavepoint("reset_database", {"DELETE FROM events", "DELETE FROM head_metrics",
                                             "UPDATE information SET last_upload_num = 0, last_session_num = 0, last_session_start = 0, "
                                             "last_close_event_id = 0, last_close_event_json = null, upload_refusals = 0"});
}

double QSDatabase::persistedTimestamp()
{
    checkQueue();
    struct statx info {};
    if (::statx(AT_FDCWD, m_path.c_str(), 0, STATX_BTIME | STATX_CTIME, &info) != 0)
        return 0;
    // A file system that keeps no birth time gives the last status change instead.
    const auto& time = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
    // Returns 0 when statx fails; otherwise seconds with a fraction, e.g. 12 s and 250000000 ns
    // give 12.25.
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

uint64_t QSDatabase::databaseSize()
{
    checkQueue();
    std::error_code error;
    const auto size = std::filesystem::file_size(m_path, error);
    // An unreadable size gives 0, the same as an empty file.
    return error ? 0 : uint64_t(size);
}

bool QSDatabase::markAppAsActivated()
{
    checkQueue();
    return update("UPDATE information SET activated = 1");
}

bool QSDatabase::hasAppActivated()
{
    checkQueue();
    // True only when activated is the integer 1; 0, NULL or any other value reads as false.
    return count("SELECT activated FROM information;") == 1;
}

int QSDatabase::uploadRefusals()
{
    checkQueue();
    return count("SELECT upload_refusals FROM information");
}

bool QSDatabase::setUploadRefusals(int refusals)
{
    checkQueue();
    return update("UPDATE information SET upload_refusals = ?", {int64_t(refusals)});
}

double QSDatabase::oldestBatchTime()
{
    checkQueue();
    // created is NULL on headers from before version 3, and MIN skips NULL. With no dated batches,
    // the result is NULL, which gives 0.
    auto value = scalar("SELECT MIN(created) FROM head_metrics");
    if (value && std::holds_alternative<double>(*value))
        return std::get<double>(*value);
    return 0;
}
