#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/db/Database.h"

namespace core {
class DispatchQueue;
}

// The analytics library's local store: record lines waiting for upload (events and batch
// headers), the session and upload counters, the pending close record, the app key the data
// belongs to and whether the install was activated.
//   auto store = QSDatabase::sharedDatabase();
//   if (store) store->saveEventWithJsonString(line);
// The shared store belongs to its serial queue, which every tracker queues its work on: it has no
// lock of its own, and each call checks that it runs there (in debug builds). A store opened on its
// own file belongs to its opener. A file SQLite refuses as damaged at the first statement is
// deleted and made anew, once. Destroying it closes the connection; selfDestroy() also deletes the
// file.
class QSDatabase {
public:
    // nullptr when the store cannot be opened even after starting over.
    static std::shared_ptr<QSDatabase> sharedDatabase();
    // The queue of the shared store, made once and kept for the process's whole life.
    static const std::shared_ptr<core::DispatchQueue>& queue();
    static void selfDestroy();
    static std::filesystem::path defaultPath();

    // A store on its own file; nullptr when it cannot be opened.
    static std::shared_ptr<QSDatabase> openAt(const std::filesystem::path& path);

    bool beginTransaction(const std::string& name);
    bool releaseTransaction(const std::string& name);
    bool rollbackTransaction(const std::string& name);

    int schemaVersion();
    std::optional<std::string> appKey();
    bool setAppKey(const std::string& key);
    bool incrementSessionNumberByOneAsNewSessionNumber(int64_t& number);
    bool incrementUploadNumberByOneAsNewUploadNumber(int64_t& number);
    double lastSessionStartTimestamp();
    bool setLastSessionStartTimestamp(double seconds);
    bool queueCloseEvent(const std::optional<std::string>& line);
    std::optional<std::string> dequeueCloseEvent();
    bool saveEventWithJsonString(const std::string& line);
    bool saveMetricsWithJsonString(const std::string& line, int64_t uploadNumber, int64_t& metricsId);
    bool markEventsForUpload(int64_t metricsId);
    int metricsCount();
    int eventCount();
    int unmarkEventCount();
    std::string jsonStringForUploading();
    bool deleteUploadedData();
    bool resetDatabase();
    double persistedTimestamp();
    uint64_t databaseSize();
    bool markAppAsActivated();
    bool hasAppActivated();

    // Refusals of the batches now waiting, and when the oldest of them was made (0 with none), so
    // that a batch the receiver never takes can be given up.
    int uploadRefusals();
    bool setUploadRefusals(int count);
    double oldestBatchTime();

    const std::filesystem::path& path() const { return m_path; }

private:
    QSDatabase(std::filesystem::path path, std::unique_ptr<db::Database> connection);
    void checkQueue() const;
    static std::unique_ptr<db::Database> connect(const std::filesystem::path& path);
    bool prepareSchema();
    bool inTransaction(const std::vector<std::string>& statements);
    bool update(const std::string& sql, const std::vector<db::Value>& values = {});
    std::optional<db::Value> scalar(const std::string& sql);
    int count(const std::string& sql);
    bool increment(const std::string& savepoint, const std::string& column, int64_t& number);
    bool runInSavepoint(const std::string& name, const std::vector<std::string>& statements);

    std::filesystem::path m_path;
    std::unique_ptr<db::Database> m_db;
    std::shared_ptr<core::DispatchQueue> m_queue; // none: the opener's to keep to one thread
};
