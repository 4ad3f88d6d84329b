#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/db/Database.h"

namespace core {
class DispatchQueue;
}

namespace db {

// One connection shared by the threads of a store: every use of it is serialised.
//   auto opened = DatabaseQueue::open(Paths::documents() / "LMDB.sqlite");
//   opened.value()->inDatabase([&](Database& db) { db.execute("delete from T where name = ?", {name}); });
//   queue->async([](Database& db) { db.execute(...); });   // on the queue's own thread, in order
// inDatabase() runs the work on the calling thread, any thread, once no other thread is inside;
// it must not be called again from inside its own work (that is a programmer error and asserts).
// async() work runs on one private thread in the order given and keeps the queue alive until it
// has run; the connection closes when the last owner and the last queued work are done.
class DatabaseQueue : public std::enable_shared_from_this<DatabaseQueue> {
public:
    static Result<std::shared_ptr<DatabaseQueue>> open(const std::filesystem::path& path, const ConnectionPolicy& policy = {});
    ~DatabaseQueue();

    void inDatabase(const std::function<void(Database&)>& work);
    void async(std::function<void(Database&)> work);
    const std::filesystem::path& path() const { return m_db->path(); }

private:
    explicit DatabaseQueue(std::unique_ptr<Database> db);

    std::unique_ptr<Database> m_db;
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_inside;
    std::mutex m_asyncMutex;
    std::shared_ptr<core::DispatchQueue> m_async;
};

} // namespace db
