#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace db {

// A value bound to a statement or read from a row.
using Value = std::variant<std::nullptr_t, int64_t, double, std::string>;

struct Error {
    int code = 0; // the SQLite result code
    std::string message;
};

// A value or the error that kept it from being made.
template <class T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_error(std::move(error)) {}

    explicit operator bool() const { return m_value.has_value(); }
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    const Error& error() const { return *m_error; }

private:
    std::optional<T> m_value;
    std::optional<Error> m_error;
};

// One row of a query's answer. Columns are found by name without regard to case, as SQLite
// compares them; a missing column or a NULL reads as 0 or "".
class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values);

    size_t size() const { return m_values.size(); }
    const Value& at(size_t index) const { return m_values.at(index); }
    bool has(std::string_view column) const { return find(column) != nullptr; }
    bool isNull(std::string_view column) const;
    std::string text(std::string_view column) const;
    int64_t int64(std::string_view column) const;
    double real(std::string_view column) const;

private:
    const Value* find(std::string_view column) const;

    std::shared_ptr<const std::vector<std::string>> m_names;
    std::vector<Value> m_values;
};

// How a connection to a shared database file behaves; every store on one file opens it alike.
struct ConnectionPolicy {
    // How long a statement waits for a lock another connection holds before it fails with SQLITE_BUSY.
    int busyTimeoutMs = 5000;
    // Write-ahead logging lets readers on other connections go on while one connection writes.
    bool writeAheadLog = true;
    // With the log, a commit need not wait for the disk: the log is synced at checkpoints, so a power
    // cut may undo the last commits but never damages the file. Off, every commit waits for the disk.
    bool syncOnlyAtCheckpoints = true;
};

// One SQLite connection. Every statement is prepared and its values bound, never pasted into
// the SQL text, and every SQLite result is checked and handed back as an Error.
//   auto opened = Database::open(Paths::documents() / "LMDB.sqlite", {});
//   if (!opened) { report(opened.error()); return; }
//   auto& db = *opened.value();
//   db.execute("insert into T (name) values (?)", {std::string("a")});
//   auto rows = db.query("select * from T where name = ?", {std::string("a")});
// Not thread-safe by itself: use it from one thread at a time (DatabaseQueue serialises it).
// Not re-entrant across statements in flight: a query answers all its rows at once, so callers may
// run other statements while walking them. Destroying it closes the connection.
class Database {
public:
    // Opens (creating when missing) the file at path and applies the policy.
    static Result<std::unique_ptr<Database>> open(const std::filesystem::path& path, const ConnectionPolicy& policy = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A statement answering no rows; nullopt on success.
    std::optional<Error> execute(std::string_view sql, const std::vector<Value>& values = {});
    // A statement's rows, all of them.
    Result<std::vector<Row>> query(std::string_view sql, const std::vector<Value>& values = {});
    // The rows the last insert, update or delete changed.
    int64_t changes() const;
    int64_t lastInsertRowId() const;
    const std::filesystem::path& path() const { return m_path; }

private:
    Database(sqlite3* handle, std::filesystem::path path);
    Result<std::vector<Row>> run(std::string_view sql, const std::vector<Value>& values, bool collect);
    Error lastError(int code) const;

    sqlite3* m_handle;
    std::filesystem::path m_path;
};

} // namespace db
