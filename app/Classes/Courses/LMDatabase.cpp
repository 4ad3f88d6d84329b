#include "app/Classes/Courses/LMDatabase.h"

#include "platform/core/Paths.h"

std::filesystem::path LMDatabase::path()
{
    return core::Paths::documents() / "LMDB.sqlite";
}

db::ConnectionPolicy LMDatabase::policy()
{
    // A write on the main thread waits at most this long for a store writing on another connection.
    return db::ConnectionPolicy{.busyTimeoutMs = 5000, .writeAheadLog = true};
}

db::Result<std::shared_ptr<db::DatabaseQueue>> LMDatabase::open()
{
    return db::DatabaseQueue::open(path(), policy());
}
