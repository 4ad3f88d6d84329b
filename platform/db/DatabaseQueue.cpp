/*
 * Serialises one Database among threads. inDatabase runs work on the caller's thread under a
 * mutex. async hands work to a serial queue, made on first use, whose jobs also go through
 * inDatabase, so both kinds of use take turns.
 */
#include "platform/db/DatabaseQueue.h"

#include "platform/core/Assert.h"
#include "platform/core/Dispatch.h"

namespace db {

Result<std::shared_ptr<DatabaseQueue>> DatabaseQueue::open(const std::filesystem::path& path, const ConnectionPolicy& policy)
{
    auto opened = Database::open(path, policy);
    if (!opened)
        return opened.error();
    return std::shared_ptr<DatabaseQueue>(new DatabaseQueue(std::move(opened.value())));
}

DatabaseQueue::DatabaseQueue(std::unique_ptr<Database> db)
    : m_db(std::move(db))
{
}

DatabaseQueue::~DatabaseQueue() = default;

void DatabaseQueue::inDatabase(const std::function<void(Database&)>& work)
{
    // Checked before locking because the mutex is not recursive, so re-entering from the same
    // thread would deadlock.
    LM_VERIFY(m_inside != std::this_thread::get_id() && "inDatabase called from inside its own work");
    std::lock_guard g(m_mutex);
    m_inside = std::this_thread::get_id();
    // Clears the owner even if work throws.
    struct Leave {
        std::atomic<std::thread::id>& inside;
        ~Leave() { inside = std::thread::id(); }
    } leave{m_inside};
    work(*m_db);
}

void DatabaseQueue::async(std::function<void(Database&)> work)
{
    std::lock_guard g(m_asyncMutex);
    if (!m_async)
        m_async = core::DispatchQueue::serial("db:" + m_db->path().filename().string());
    // The job holds the queue alive until it has run.
    m_async->async([self = shared_from_this(), work = std::move(work)] { self->inDatabase(work); });
}

} // namespace db
