/*
 * Wraps one SQLite connection. open applies the connection policy, and both execute and query go
 * through run, which prepares exactly one statement, binds values by position, steps it to the
 * end, and for query copies each row into Row values. The rows of one result share a single vector
 * of column names, and Row's readers find a column by case-insensitive name and convert leniently,
 * giving an empty value or 0 when the column is missing. Failures come back as Error with the
 * SQLite code and the connection's message.
 */
#include "platform/db/Database.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

#include <sqlite3.h>

#include "platform/core/CheckedInteger.h"
#include "platform/core/Json.h"

namespace db {

namespace {

// The statement is finalized on every return path out of run.
struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// This is true for empty text. For "select 1; select 2" the tail is " select 2", so it fails at
// 's'.
bool onlySpaceAndSemicolons(std::string_view rest)
{
    for (char c : rest)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != ';')
            return false;
    return true;
}

} // namespace

Row::Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values)
    : m_names(std::move(names))
    , m_values(std::move(values))
{
}

// A linear scan in which the first match wins for duplicate names. Lengths are compared first so
// that strncasecmp covers the whole name, and "ID" finds a column named "id".
const Value* Row::find(std::string_view column) const
{
    for (size_t i = 0; i < m_names->size() && i < m_values.size(); ++i) {
        const std::string& name = (*m_names)[i];
        if (name.size() == column.size() && ::strncasecmp(name.data(), column.data(), column.size()) == 0)
            return &m_values[i];
    }
    return nullptr;
}

bool Row::isNull(std::string_view column) const
{
    const Value* v = find(column);
    return !v || std::holds_alternative<std::nullptr_t>(*v);
}

// Integers print in decimal, so 42 gives "42". Reals print with %.17g, enough digits to read back
// the same double, so 0.1 gives "0.10000000000000001". Blobs come back as stored bytes, and null
// gives "".
std::string Row::text(std::string_view column) const
{
    const Value* v = find(column);
    if (!v)
        return {};
    if (auto* s = std::get_if<std::string>(v))
        return *s;
    if (auto* i = std::get_if<int64_t>(v))
        return std::to_string(*i);
    if (auto* d = std::get_if<double>(v)) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.17g", *d);
        return buffer;
    }
    return {};
}

// A real gives 0 when checkedInteger yields no value; text goes through leadingInteger.
int64_t Row::int64(std::string_view column) const
{
    const Value* v = find(column);
    if (!v)
        return 0;
    if (auto* i = std::get_if<int64_t>(v))
        return *i;
    // A damaged file can hold a real beyond any integer where a count belongs.
    if (auto* d = std::get_if<double>(v))
        return core::checkedInteger<int64_t>(*d).value_or(0);
    if (auto* s = std::get_if<std::string>(v))
        return core::leadingInteger(*s);
    return 0;
}

// Text is parsed as far as it reads as a number, so "3.5kg" gives 3.5 and non-numeric text gives
// 0.
double Row::real(std::string_view column) const
{
    const Value* v = find(column);
    if (!v)
        return 0;
    if (auto* d = std::get_if<double>(v))
        return *d;
    if (auto* i = std::get_if<int64_t>(v))
        return static_cast<double>(*i);
    if (auto* s = std::get_if<std::string>(v))
        return std::strtod(s->c_str(), nullptr);
    return 0;
}

// FULLMUTEX opens the connection in SQLite's serialized mode. A failed open can still return a
// handle, which must be closed after its message is read; once db exists, its destructor closes
// the handle on each later error return.
Result<std::unique_ptr<Database>> Database::open(const std::filesystem::path& path, const ConnectionPolicy& policy)
{
    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        Error error{rc, handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc)};
        sqlite3_close(handle);
        return error;
    }
    std::unique_ptr<Database> db(new Database(handle, path));
    if (const int busy = sqlite3_busy_timeout(handle, policy.busyTimeoutMs); busy != SQLITE_OK)
        return db->lastError(busy);
    if (policy.writeAheadLog) {
        // The answer is the mode now in force; a file system without shared memory keeps the old one.
        auto mode = db->query("pragma journal_mode = wal");
        if (!mode)
            return mode.error();
        if (policy.syncOnlyAtCheckpoints && !mode->empty() && mode.value()[0].text("journal_mode") == "wal")
            if (auto error = db->execute("pragma synchronous = normal"))
                return *error;
    }
    return db;
}

Database::Database(sqlite3* handle, std::filesystem::path path)
    : m_handle(handle)
    , m_path(std::move(path))
{
}

Database::~Database()
{
    sqlite3_close_v2(m_handle);
}

Error Database::lastError(int code) const
{
    return Error{code, sqlite3_errmsg(m_handle)};
}

std::optional<Error> Database::execute(std::string_view sql, const std::vector<Value>& values)
{
    auto done = run(sql, values, false);
    if (!done)
        return done.error();
    return std::nullopt;
}

Result<std::vector<Row>> Database::query(std::string_view sql, const std::vector<Value>& values)
{
    return run(sql, values, true);
}

// With collect false, the statement is still stepped through every row so that it runs to
// completion.
Result<std::vector<Row>> Database::run(std::string_view sql, const std::vector<Value>& values, bool collect)
{
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_handle, sql.data(), int(sql.size()), &raw, &tail);
    Statement statement(raw);
    if (rc != SQLITE_OK)
        return lastError(rc);
    // A prepare that succeeds with no statement means the text held only whitespace or comments.
    if (!statement)
        return Error{SQLITE_MISUSE, "no statement in the text"};
    // One statement per call: a second one would run unseen, with no values bound.
    if (tail && !onlySpaceAndSemicolons(std::string_view(tail, size_t(sql.data() + sql.size() - tail))))
        return Error{SQLITE_MISUSE, "more than one statement in the text"};
    // For example, "insert into t values(?, ?)" given one value fails with "the statement takes 2
    // values, 1 given".
    if (int(values.size()) != sqlite3_bind_parameter_count(raw))
        return Error{SQLITE_RANGE, "the statement takes " + std::to_string(sqlite3_bind_parameter_count(raw)) + " values, " +
                                       std::to_string(values.size()) + " given"};

    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers its parameters from 1.
        const int index = int(i) + 1;
        const Value& v = values[i];
        // SQLITE_TRANSIENT makes SQLite copy the text, and every other kind of value binds as
        // NULL.
        if (auto* n = std::get_if<int64_t>(&v))
            rc = sqlite3_bind_int64(raw, index, *n);
        else if (auto* d = std::get_if<double>(&v))
            rc = sqlite3_bind_double(raw, index, *d);
        else if (auto* s = std::get_if<std::string>(&v))
            rc = sqlite3_bind_text64(raw, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else
            rc = sqlite3_bind_null(raw, index);
        if (rc != SQLITE_OK)
            return lastError(rc);
    }

    std::vector<Row> rows;
    std::shared_ptr<std::vector<std::string>> names;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        if (!collect)
            continue;
        const int columns = sqlite3_column_count(raw);
        // Names are read once, on the first row, and shared by all rows; a query with no rows
        // never builds them.
        if (!names) {
            names = std::make_shared<std::vector<std::string>>();
            for (int c = 0; c < columns; ++c)
                names->push_back(sqlite3_column_name(raw, c) ? sqlite3_column_name(raw, c) : "");
        }
        std::vector<Value> row;
        row.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(raw, c)) {
            case SQLITE_INTEGER:
                row.emplace_back(int64_t(sqlite3_column_int64(raw, c)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(raw, c));
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                // Text and blobs both become strings. The size is read after the blob pointer, as
                // SQLite requires, and a null pointer for an empty blob gives "".
                const void* bytes = sqlite3_column_blob(raw, c);
                const int size = sqlite3_column_bytes(raw, c);
                row.emplace_back(bytes ? std::string(static_cast<const char*>(bytes), size_t(size)) : std::string());
                break;
            }
            default:
                row.emplace_back(nullptr);
            }
        }
        rows.emplace_back(names, std::move(row));
    }
    // Any end other than SQLITE_DONE, such as a constraint failure or a busy timeout, becomes an
    // error, and the rows collected so far are dropped.
    if (rc != SQLITE_DONE)
        return lastError(rc);
    return rows;
}

// This counts the rows changed by the most recent insert, update or delete completed on this
// connection.
int64_t Database::changes() const
{
    return sqlite3_changes64(m_handle);
}

int64_t Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_handle);
}

} // namespace db
