#pragma once

#include <filesystem>
#include <memory>

#include "platform/db/DatabaseQueue.h"

// "LMDB.sqlite" in Documents, the file of the download records and the playback positions. Each
// store on it opens its own connection here, so all of them wait for each other's locks alike.
//   auto opened = LMDatabase::open();
//   if (opened) opened.value()->inDatabase([](db::Database& db) { ... });
// Thread-safe.
class LMDatabase {
public:
    static std::filesystem::path path();
    static db::ConnectionPolicy policy();
    static db::Result<std::shared_ptr<db::DatabaseQueue>> open();
};
