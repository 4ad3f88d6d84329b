// The download table as a damaged or older file may hold it, read back by the download manager at
// launch. Input: one row per line, the table's columns separated by tabs; a column that reads as
// a whole number is stored as one.
#include <sstream>

#include "app/Classes/Courses/LMDatabase.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Courses/LMDownloadOperation.h"
#include "fuzz/support/FuzzProcess.h"
#include "platform/core/RunLoop.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

namespace {

db::Value column(const std::string& text)
{
    if (text == "NULL")
        return nullptr;
    if (!text.empty() && text.size() < 19 && text.find_first_not_of("-0123456789") == std::string::npos && text != "-")
        return int64_t(std::stoll(text));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lmfuzz::initProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        auto opened = LMDatabase::open();
        if (!opened)
            return 0;
        opened.value()->inDatabase([&](db::Database& db) {
            db.execute("drop table if exists DownloadOperationList");
            db.execute("create table DownloadOperationList (name text, downloadUrl text, downloadedBytes bigint, totalBytes bigint, "
                       "title text, subtitle text, completed integer, courseId integer, lessonId text, expireTime bigint, "
                       "lastModified bigint, md5 text, size bigint)");
            std::istringstream lines{std::string(lmfuzz::text(data, size))};
            for (std::string line; std::getline(lines, line);) {
                std::vector<db::Value> values;
                std::istringstream columns(line);
                for (std::string text; values.size() < 13 && std::getline(columns, text, '\t');)
                    values.push_back(column(text));
                values.resize(13, nullptr);
                db.execute("insert into DownloadOperationList values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", values);
            }
        });
    }
    // A new launch: the manager reloads the table.
    lmfuzz::relaunch();
    auto manager = LMDownloadManager::sharedInstance();
    for (const auto& operation : manager->downloadingItems())
        manager->isDownloading(operation->fileName());
    for (const auto& operation : manager->downloadedItems())
        manager->targetPathWith(operation->fileName());
    lmfuzz::relaunch();
    return 0;
}
