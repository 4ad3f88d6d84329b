// The analytics store's inserts against bare SQLite running the same statements on the same kind
// of file, in one run; and events per second from trackEvent to a stored row.
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "app/analytics/QSDatabase.h"
#include "app/analytics/QSJsonFormatter.h"
#include "app/analytics/QSTracker.h"
#include "platform/core/Paths.h"
#include "testing/AnalyticsStore.h"
#include "testing/Fresh.h"

namespace fs = std::filesystem;

namespace {

// Built on the first call only, so later iterations time the storing and not the formatting; every
// row holds the same JSON.
const std::string& line()
{
    static const std::string text = QSJsonFormatter::formatEventWith("CourseRecmdCard", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                                                                     1700000000, 0, "u1", 0, 0, "", "0", std::nullopt);
    return text;
}

// freshProcess runs once per process, because home is static. The file is removed each time, so
// each benchmark starts from no file.
fs::path freshFile(const std::string& name)
{
    static const fs::path home = lmtest::freshProcess();
    const fs::path path = home / name;
    fs::remove(path);
    return path;
}

void StoreInsertLibrary(benchmark::State& state)
{
    // A store that fails to open skips the benchmark rather than timing failed inserts.
    auto store = QSDatabase::openAt(freshFile("library.sqlite"));
    if (!store) {
        state.SkipWithError("store did not open");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(store->saveEventWithJsonString(line()));
    state.SetItemsProcessed(state.iterations());
}

void StoreInsertBareSqlite(benchmark::State& state)
{
    // The library's file with its schema and settings, then the same insert prepared, bound and
    // stepped per row as the library does.
    const auto path = freshFile("bare.sqlite");
    QSDatabase::openAt(path).reset();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        state.SkipWithError("sqlite did not open");
        return;
    }
    sqlite3_busy_timeout(db, 30);
    sqlite3_exec(db, "PRAGMA auto_vacuum = FULL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO events (json_str) VALUES (?)", -1, &statement, nullptr);
        // SQLITE_TRANSIENT makes SQLite copy the text before the call returns.
        sqlite3_bind_text(statement, 1, line().data(), int(line().size()), SQLITE_TRANSIENT);
        benchmark::DoNotOptimize(sqlite3_step(statement) == SQLITE_DONE);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

int storedEvents()
{
    return lmtest::onAnalyticsStore([](QSDatabase& store) { return store.eventCount(); });
}

void TrackEventToStoredRow(benchmark::State& state)
{
    // Called only so that the one-time freshProcess has run before the store is destroyed.
    freshFile("unused");
    QSDatabase::selfDestroy();
    auto tracker = QSTracker::sharedTracker();
    tracker->startTrackerWithAppKey(std::string("bench-key"), std::string("1.0"), std::string("AppStore"), false);
    // Startup work finishes before the count is taken, so its rows are not charged to the loop.
    tracker->waitForQueuedWorkForTesting();
    const int before = storedEvents();
    // Each iteration tracks 20 events and then waits for the queue to drain, so 50 iterations
    // report 1000 items.
    const int perRound = 20;
    for (auto _ : state) {
        for (int i = 0; i < perRound; ++i)
            tracker->trackEvent(std::string("CourseRecmdCard"), std::nullopt, std::string("0"));
        tracker->waitForQueuedWorkForTesting();
    }
    // With 50 iterations, exactly 1000 new rows must exist; any other number marks the run as an
    // error.
    if (storedEvents() - before != int(state.iterations()) * perRound)
        state.SkipWithError("not every event was stored");
    state.SetItemsProcessed(state.iterations() * perRound);
}

} // namespace

// Wall time is used, because the tracker's work runs off the benchmark thread.
BENCHMARK(StoreInsertLibrary)->UseRealTime();
BENCHMARK(StoreInsertBareSqlite)->UseRealTime();
BENCHMARK(TrackEventToStoredRow)->UseRealTime();
