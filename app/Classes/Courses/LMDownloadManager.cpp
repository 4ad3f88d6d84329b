/*
 * Manages lesson downloads. It keeps two in-memory lists of download operations, downloading and
 * downloaded, mirrored to rows of a SQLite table keyed by file name. The shared instance is built
 * once on the main thread, reloads the table and then follows reachability, pausing all listed
 * downloads when the network goes away or turns to cellular. Adding, resuming or redownloading a
 * lesson stores its row, attaches the progress, digest-retry and completion callbacks, queues the
 * operation and lists it. Those paths cancel and drop any other operation of the same name. On
 * completion the digest is checked, and the operation moves to the downloaded list or is marked
 * failed.
 */
#include "app/Classes/Courses/LMDownloadManager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <unordered_set>

#include "app/Classes/Log/PZLogManager.h"
#include "app/Classes/Courses/LMDownloadCourseItem.h"
#include "app/Classes/Courses/LMLessonModel.h"
#include "app/kit/WViewController.h"
#include "app/Classes/Courses/LMDatabase.h"
#include "app/Classes/Courses/LMFileManager.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "platform/core/Assert.h"
#include "platform/core/CheckedInteger.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/Log.h"
#include "platform/core/ProcessState.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;

namespace {

// The table has no key or unique constraint: one row per name is kept by the look-up before each
// insert. completed holds 0 or 1, and the byte columns hold bytes.
constexpr const char* kCreateTable =
    "create table DownloadOperationList (name text, downloadUrl text, downloadedBytes bigint, totalBytes bigint, title text, "
    "subtitle text, completed integer, courseId integer, lessonId text, expireTime bigint, lastModified bigint, md5 text, size bigint)";
constexpr const char* kSelectAll = "select * from DownloadOperationList";
constexpr const char* kSelectNamed = "select * from DownloadOperationList where name = ?";
constexpr const char* kRowExists = "select downloadUrl from DownloadOperationList where name = ?";
// A new row starts with both byte counts at 0 and not completed; the progress callback and the
// completion fill these in.
constexpr const char* kInsert =
    "insert into DownloadOperationList (name, downloadUrl, downloadedBytes, totalBytes, title, subtitle, completed, courseId, "
    "lessonId, expireTime, lastModified, md5, size) values (?, ?, 0, 0, ?, ?, 0, ?, ?, ?, ?, ?, ?)";
constexpr const char* kUpdateTotal = "update DownloadOperationList set totalBytes = ? where name = ?";
constexpr const char* kUpdateDownloaded = "update DownloadOperationList set downloadedBytes = ? where name = ?";
constexpr const char* kMarkCompleted = "update DownloadOperationList set completed = 1 where name = ?";
constexpr const char* kMarkUnfinished = "update DownloadOperationList set completed = 0 where name = ?";
constexpr const char* kDelete = "delete from DownloadOperationList where name = ?";

constexpr const char* kHintNoNetwork = "请检查网络";
constexpr const char* kHintCellular = "目前使用的是移动蜂窝网络，已暂停正在下载的项目";
constexpr const char* kHintFinished = "下载完成，请到我的账户-下载中心查看";

// The picker flag behind LMDownloadSelectionMode; being atomic, a read from any thread gets a
// whole value.
struct SelectionMode {
    std::atomic<bool> on = false;
    void reset() { on = false; }
};

// No network and cellular both pause downloads; any other status lets them run.
bool pausesDownloads(net::ReachabilityStatus status)
{
    return status == net::ReachabilityStatus::NotReachable || status == net::ReachabilityStatus::ViaWWAN;
}

// Lowercases byte by byte, so a record digest written in capitals equals the computed one. The
// unsigned char cast keeps tolower defined for bytes above 127.
std::string lowercase(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The error_code overload never throws: a file already gone, or one that cannot be removed, is
// passed over silently.
void removeFile(const fs::path& path)
{
    std::error_code ec;
    fs::remove(path, ec);
}

// Compares with ==, so for operations it finds the same shared object, not another operation with
// the same name.
template <class List, class Op>
bool contains(const List& list, const Op& op)
{
    return std::find(list.begin(), list.end(), op) != list.end();
}

} // namespace

// Tells which counts one progress report should store. totalBytes stays true until a first step is
// taken. downloadedBytes is true only when the fraction passes the mark, which then moves 5 %
// beyond it. With 100 expected bytes: 0 read gives total only (0 is not above the mark 0); 10
// gives both and sets the mark to 0.15; 12 gives neither; 20 gives downloaded and a mark of 0.25.
LMDownloadProgressSteps::Writes LMDownloadProgressSteps::report(int64_t fileRead, int64_t fileExpected)
{
    // A length the server did not give leaves the stored counts alone.
    if (fileExpected <= 0)
        return {};
    Writes writes;
    writes.totalBytes = m_mark == 0;
    const double fraction = double(fileRead) / double(fileExpected);
    if (fraction > m_mark) {
        m_mark = fraction + 0.05;
        writes.downloadedBytes = true;
    }
    return writes;
}

bool LMDownloadSelectionMode()
{
    // Process-wide: while it is on, LMCourseScheduleModel builds every tab it creates flat, with
    // download rows.
    return core::ProcessLocal<SelectionMode>::get().on;
}

void setLMDownloadSelectionMode(bool on)
{
    core::ProcessLocal<SelectionMode>::get().on = on;
}

std::shared_ptr<LMDownloadManager> LMDownloadManager::sharedInstance()
{
    // Built on the first call, which must be on the main thread; later calls return the same
    // manager. The table is read before the network subscription is made.
    return core::ProcessLocal<core::LazyShared<LMDownloadManager>, core::DependsOn<net::Reachability>>::get().get([] {
        LM_ASSERT_MAIN();
        auto manager = std::shared_ptr<LMDownloadManager>(new LMDownloadManager());
        manager->reload();
        manager->startObservingNetwork();
        return manager;
    });
}

LMDownloadManager::LMDownloadManager() = default;

std::shared_ptr<db::DatabaseQueue> LMDownloadManager::db()
{
    LM_ASSERT_MAIN();
    // m_dbOpened is set before the open is tried, so a failed open is never retried. This call and
    // every later one return null, and every statement then reports failure.
    if (m_dbOpened)
        return m_db;
    m_dbOpened = true;
    auto opened = LMDatabase::open();
    if (!opened) {
        core::log(core::LogLevel::Warning, "downloads: cannot open the database: " + opened.error().message);
        return nullptr;
    }
    m_db = opened.value();
    m_db->inDatabase([](db::Database& db) {
        // Sent each time the file is opened; it fails harmlessly once the table exists.
        if (auto error = db.execute(kCreateTable); error && error->message.find("already exists") == std::string::npos)
            core::log(core::LogLevel::Warning, "downloads: cannot create the table: " + error->message);
    });
    return m_db;
}

// True only when the database is open and the statement succeeded; a failure is logged, and the
// caller decides what else to do.
bool LMDownloadManager::execute(const char* sql, const std::vector<db::Value>& values)
{
    auto queue = db();
    if (!queue)
        return false;
    std::optional<db::Error> error;
    queue->inDatabase([&](db::Database& db) { error = db.execute(sql, values); });
    if (error)
        core::log(core::LogLevel::Warning, std::string("downloads: a statement failed: ") + error->message);
    return !error;
}

LMDownloadManager::Operation LMDownloadManager::makeOperation(const std::string& url, const fs::path& target)
{
    // A GET of the URL, written to target, with overwrite on.
    auto op = LMDownloadOperation::create(net::HttpRequest::get(url), target, true);
    op->setShouldOverwrite(true);
    op->downloadUrl = url;
    return op;
}

namespace {
// Fills an operation's stored fields from a row of the table.
void fillFromRow(LMDownloadOperation& op, const db::Row& row)
{
    op.downloadedBytes.set(row.int64("downloadedBytes"));
    op.totalBytes.set(row.int64("totalBytes"));
    op.title = row.text("title");
    op.subTitle = row.text("subTitle");
    // A course id that does not fit an int becomes 0. Name, URL and completed are read by the
    // callers, not here.
    op.courseId = core::checkedInteger<int>(row.int64("courseId")).value_or(0);
    op.lessonId = row.text("lessonId");
    op.expireTime = row.int64("expireTime");
    op.lastModified = row.int64("lastModified");
    op.md5 = row.text("md5");
    op.size = row.int64("size");
}
} // namespace

void LMDownloadManager::reload()
{
    // A name that is already listed is skipped, so a second reload adds no duplicates and leaves
    // running operations alone.
    auto queue = db();
    if (!queue)
        return;
    std::optional<db::Result<std::vector<db::Row>>> rows;
    queue->inDatabase([&](db::Database& db) { rows.emplace(db.query(kSelectAll)); });
    if (!*rows) {
        core::log(core::LogLevel::Warning, "downloads: cannot read the table: " + rows->error().message);
        return;
    }
    // Names seen so far, so a table of thousands of rows is read in linear time.
    std::unordered_set<std::string> listed;
    for (const auto* list : {&m_downloading, &m_downloaded})
        for (const auto& op : *list)
            listed.insert(op->fileName());
    for (const db::Row& row : rows->value()) {
        const std::string name = row.text("name");
        const auto target = LMFileManager::sharedInstance()->mp4FilePathForName(name);
        // A row can only come from an add, which refuses such names; a damaged file gets no path outside the store.
        if (!target || !listed.insert(name).second)
            continue;
        auto op = makeOperation(row.text("downloadUrl"), *target);
        fillFromRow(*op, row);
        // A completed row goes straight to the downloaded list, without callbacks or queueing.
        const bool completed = row.int64("completed") != 0;
        op->completed.set(completed);
        if (completed) {
            m_downloaded.push_back(op);
            continue;
        }
        // Unfinished downloads come back paused and wait for the learner.
        op->isPause.set(true);
        // true: the row is known to exist, so no look-up or insert runs, and only the callbacks
        // are attached.
        updateDownloadDataWithTask(op, true);
        m_downloading.push_back(op);
        op->pause();
        m_queue->addOperation(op);
    }
}

void LMDownloadManager::startObservingNetwork()
{
    // The subscription holds the manager only through a weak reference.
    m_reachability = net::Reachability::shared().subscribe(
        core::guarded(weak_from_this(), [](LMDownloadManager& me, net::ReachabilityStatus status) { me.networkChanged(status); }));
}

// Traced: the first report only stores the status. A change to ViaWWAN pauses every listed
// download and shows the cellular hint. A second ViaWWAN does nothing. A change back to a status
// that does not pause resumes nothing.
void LMDownloadManager::networkChanged(net::ReachabilityStatus status)
{
    // The status at subscription is no change; a repeat of the same status is none either, so a
    // download the learner resumed on cellular keeps running.
    const auto previous = std::exchange(m_status, status);
    if (!previous || *previous == status || !pausesDownloads(status))
        return;
    {
        // With nothing downloading, no hint is shown.
        if (m_downloading.empty())
            return;
        // Every listed operation is flagged and paused, whether or not it was running.
        for (const auto& op : m_downloading) {
            op->isPause.set(true);
            op->pause();
        }
    }
    showHint(status == net::ReachabilityStatus::NotReachable ? kHintNoNetwork : kHintCellular, false);
}

void LMDownloadManager::applyNetworkPolicy(const Operation& operation)
{
    // Reads the status now for one operation about to be queued. It pauses that operation only
    // when the status pauses downloads and m_downloading already holds some operation.
    const auto status = net::Reachability::shared().status();
    if (!pausesDownloads(status) || m_downloading.empty())
        return;
    operation->isPause.set(true);
    operation->pause();
    showHint(status == net::ReachabilityStatus::NotReachable ? kHintNoNetwork : kHintCellular, false);
}

void LMDownloadManager::enqueue(const Operation& operation)
{
    m_queue->addOperation(operation);
}

bool LMDownloadManager::updateDownloadDataWithTask(const Operation& operation, bool stored)
{
    operation->setShouldOverwrite(true);
    // A digest is computed during the transfer only when the record gives one to compare with.
    operation->setComputesMD5(!operation->md5.empty());
    const std::string name = operation->fileName();
    auto queue = db();
    if (!queue)
        return false;
    std::optional<db::Result<std::vector<db::Row>>> existing;
    // The table has no index on the name: a look-up reads every row.
    if (!stored)
        queue->inDatabase([&](db::Database& db) { existing.emplace(db.query(kRowExists, {name})); });
    // A failed look-up returns false before any callback is attached. With stored, existing stays
    // empty and both checks are skipped.
    if (existing && !*existing) {
        core::log(core::LogLevel::Warning, "downloads: cannot look up a row: " + existing->error().message);
        return false;
    }
    // Inserts only when the look-up found no row, so resume and redownload reuse the row already
    // there.
    if (existing && existing->value().empty()) {
        const bool inserted = execute(kInsert, {name, operation->downloadUrl, operation->title, operation->subTitle,
                                                int64_t(operation->courseId), operation->lessonId, operation->expireTime,
                                                operation->lastModified, operation->md5, operation->size});
        if (!inserted)
            return false;
    }

    std::weak_ptr<LMDownloadManager> weakSelf = weak_from_this();
    // The callbacks hold the operation weakly because they are stored on that same operation.
    std::weak_ptr<LMDownloadOperation> weakOp = operation;
    // Progress is stored in steps of about 5 % of the file; memory follows every report.
    operation->setProgressCallback(
        core::guarded(weakSelf, [weakOp, steps = LMDownloadProgressSteps()](LMDownloadManager& self, int64_t, int64_t, int64_t,
                                                                               int64_t fileRead, int64_t fileExpected) mutable {
            auto op = weakOp.lock();
            if (!op)
                return;
            // steps lives in this callback, so each operation counts its own steps from its own
            // first report.
            const auto writes = steps.report(fileRead, fileExpected);
            // The total is written while no step has been taken, and again whenever the server's
            // length differs from the one held.
            if (writes.totalBytes || (fileExpected > 0 && fileExpected != op->totalBytes.get())) {
                self.execute(kUpdateTotal, {fileExpected, op->fileName()});
                op->totalBytes.set(fileExpected);
            }
            op->downloadedBytes.set(fileRead);
            if (writes.downloadedBytes)
                self.execute(kUpdateDownloaded, {fileRead, op->fileName()});
        }));
    operation->setDownloadAgainCheck([](const std::shared_ptr<net::DownloadOperation>& op) {
        // True only for the first digest mismatch; the target is then removed before the second
        // download.
        if (!downloadAgain(static_cast<LMDownloadOperation&>(*op)))
            return false;
        // Only its digest is kept to compare: a file not yet accepted never waits at the target,
        // where a delete or a failure of the second download would leave it listed nowhere.
        removeFile(op->targetPath());
        return true;
    });
    operation->setCompletion(
        core::guarded(weakSelf, [](LMDownloadManager& self, const std::shared_ptr<net::DownloadOperation>& op) {
            self.downloadSucceeded(std::static_pointer_cast<LMDownloadOperation>(op));
        }),
        core::guarded(weakSelf, [](LMDownloadManager& self, const std::shared_ptr<net::DownloadOperation>& op, const net::Error& error) {
            self.downloadFailed(std::static_pointer_cast<LMDownloadOperation>(op), error);
        }));
    return true;
}

// Returns null, doing nothing, for a missing record, a name already downloading or downloaded, a
// name with no file path, or a failed row write. Otherwise it returns the new operation, stored,
// queued and listed.
LMDownloadManager::Operation LMDownloadManager::addOperationWithRecordInfo(const std::shared_ptr<LMRecordModel>& record,
                                                                           const std::string& title, const std::string& subTitle)
{
    LM_ASSERT_MAIN();
    if (!record)
        return nullptr;
    if (isDownloading(record->name) || hasDownloaded(record->name))
        return nullptr;
    const auto target = LMFileManager::sharedInstance()->mp4FilePathForName(record->name);
    if (!target) {
        core::log(core::LogLevel::Warning, "downloads: refused a record whose name is not a plain file name");
        return nullptr;
    }
    auto op = makeOperation(record->downloadUrl, *target);
    op->title = title;
    op->subTitle = subTitle;
    op->courseId = record->courseId;
    op->lessonId = record->lessonId;
    op->md5 = record->md5;
    // A time no integer holds is no time: 0, as when the record has none (never expires).
    op->expireTime = core::checkedInteger<int64_t>(record->expireTime).value_or(0);
    op->lastModified = core::checkedInteger<int64_t>(record->lastModified).value_or(0);
    op->size = record->size;
    if (!updateDownloadDataWithTask(op))
        return nullptr;
    logEvent("DownloadStartLesson", record->name);
    // The policy runs before the operation joins m_downloading, so the list it checks holds only
    // the earlier downloads.
    applyNetworkPolicy(op);
    enqueue(op);
    m_downloading.push_back(op);
    return op;
}

LMDownloadManager::Operation LMDownloadManager::addOperationWithItem(const std::shared_ptr<LMDownloadCourseItem>& item)
{
    LM_ASSERT_MAIN();
    if (!item || !item->lesson)
        return nullptr;
    return addOperationWithRecordInfo(item->lesson->recordInfo, item->title, item->subTitle);
}

// Builds a fresh operation from the stored row, not from the old operation, so the row's fields
// and byte counts come back. Returns null when there is no row, the read fails, the name has no
// path, or the callbacks cannot be attached.
LMDownloadManager::Operation LMDownloadManager::resumeOperation(const Operation& operation)
{
    LM_ASSERT_MAIN();
    if (!operation)
        return nullptr;
    auto queue = db();
    if (!queue)
        return nullptr;
    std::optional<db::Result<std::vector<db::Row>>> rows;
    queue->inDatabase([&](db::Database& db) { rows.emplace(db.query(kSelectNamed, {operation->fileName()})); });
    if (!*rows || rows->value().empty())
        return nullptr;
    const db::Row& row = rows->value().front();
    const auto target = LMFileManager::sharedInstance()->mp4FilePathForName(row.text("name"));
    if (!target)
        return nullptr;
    auto op = makeOperation(row.text("downloadUrl"), *target);
    fillFromRow(*op, row);
    if (!updateDownloadDataWithTask(op))
        return nullptr;
    applyNetworkPolicy(op);
    // The old transfer stops before the new one takes over the partial file.
    unlistOthers(op->fileName(), op);
    // Cancelled here even when unlistOthers did not find it listed.
    operation->cancel();
    m_downloading.push_back(op);
    enqueue(op);
    return op;
}

// Copies the old operation's fields, keeping its total but not its downloaded count, and starts
// the file over.
LMDownloadManager::Operation LMDownloadManager::redownloadOperation(const Operation& operation)
{
    LM_ASSERT_MAIN();
    if (!operation)
        return nullptr;
    const std::string name = operation->fileName();
    const auto target = LMFileManager::sharedInstance()->mp4FilePathForName(name);
    if (!target)
        return nullptr;
    operation->cancel();
    auto op = makeOperation(operation->downloadUrl, *target);
    op->totalBytes.set(operation->totalBytes.get());
    op->title = operation->title;
    op->subTitle = operation->subTitle;
    op->courseId = operation->courseId;
    op->lessonId = operation->lessonId;
    op->expireTime = operation->expireTime;
    op->lastModified = operation->lastModified;
    op->md5 = operation->md5;
    op->size = operation->size;
    if (!updateDownloadDataWithTask(op))
        return nullptr;
    applyNetworkPolicy(op);
    unlistOthers(name, op);
    // From the start: every transfer of the name has stopped, so the partial file is nobody's.
    removeFile(op->tempPath());
    m_downloading.push_back(op);
    enqueue(op);
    return op;
}

// Cancels and drops every other operation with this name from both lists; keep itself and
// operations with other names stay.
void LMDownloadManager::unlistOthers(const std::string& name, const Operation& keep)
{
    auto drop = [&](std::vector<Operation>& list) {
        std::erase_if(list, [&](const Operation& op) {
            if (op == keep || op->fileName() != name)
                return false;
            op->cancel();
            return true;
        });
    };
    drop(m_downloading);
    drop(m_downloaded);
}

// True when the row was deleted, or when another operation with the name is still listed and this
// one only had to be dropped.
bool LMDownloadManager::deleteOperation(const Operation& operation)
{
    LM_ASSERT_MAIN();
    if (!operation)
        return false;
    operation->cancel();
    const std::string name = operation->fileName();
    const bool wasDownloaded = contains(m_downloaded, operation);
    const bool wasDownloading = contains(m_downloading, operation);
    std::erase(m_downloaded, operation);
    std::erase(m_downloading, operation);
    // An operation already replaced by another of its name leaves the live one's files and row alone.
    if (!wasDownloaded && !wasDownloading && nameListed(name))
        return true;
    // Every file of the lesson goes: a name has one download, so whatever lies under it is its.
    removeFile(operation->targetPath());
    removeFile(operation->tempPath());
    return execute(kDelete, {name});
}

// Traced: the record says ab12 and the file digests to cd34. The first call stores cd34 and
// returns true. After the second download it returns false whatever the digest, and fileIsGood
// decides. It also returns false when either digest is missing or they match.
bool LMDownloadManager::downloadAgain(LMDownloadOperation& operation)
{
    // A digest that disagrees with the record gets one whole second download: a host that serves
    // the same bytes twice serves the file it means, and the record is what is wrong.
    const std::string& digest = operation.md5Hex();
    if (operation.md5.empty() || digest.empty() || digest == lowercase(operation.md5) || !operation.firstDigest.empty())
        return false;
    operation.firstDigest = digest;
    return true;
}

bool LMDownloadManager::fileIsGood(const LMDownloadOperation& operation)
{
    // Checked first, so a short file fails even when no digest is expected.
    if (!operation.hasWholeFile())
        return false;
    // The transfer digested the file as it wrote it, so the check reads nothing back.
    const std::string& digest = operation.md5Hex();
    if (operation.md5.empty() || digest == lowercase(operation.md5))
        return true;
    // A mismatch passes only when it equals the first download's digest; with no first digest it
    // fails.
    if (digest.empty() || digest != operation.firstDigest)
        return false;
    core::log(core::LogLevel::Warning, "downloads: lesson " + operation.lessonId + " of course " + std::to_string(operation.courseId) +
                                           " came twice with md5 " + digest + " where its record says " + operation.md5 +
                                           "; kept as the host serves it");
    return true;
}

void LMDownloadManager::downloadSucceeded(const Operation& operation)
{
    downloadVerified(operation, fileIsGood(*operation));
}

// An operation no longer listed only removes its target when no other operation holds the name. A
// bad file is marked failed. A good one is marked completed in the table, announced and moved to
// the downloaded list.
void LMDownloadManager::downloadVerified(const Operation& operation, bool good)
{
    const std::string name = operation->fileName();
    if (!isListed(operation)) {
        // Deleted or replaced while it was checked: a file nobody lists is a leftover.
        if (!nameListed(name))
            removeFile(operation->targetPath());
        return;
    }
    if (!good) {
        markFailed(operation);
        return;
    }
    logEvent("DownloadCompleteLesson", name);
    execute(kMarkCompleted, {name});
    // Observers (the download centre's rows) run now and may replace the operation or fail it.
    operation->completed.set(true);
    if (!operation->completed.get())
        return;
    // The finished hint is skipped while the download centre is the top screen.
    showHint(kHintFinished, true);
    if (!contains(m_downloading, operation))
        return; // replaced: the new operation owns the name and its partial file
    std::erase(m_downloading, operation);
    m_downloaded.push_back(operation);
    // The temp file is removed only after the operation has moved to the downloaded list.
    removeFile(operation->tempPath());
}

// The temp file stays. The target file and both the stored and held downloaded counts are cleared,
// then failed is raised for observers.
void LMDownloadManager::markFailed(const Operation& operation)
{
    removeFile(operation->targetPath());
    operation->downloadedBytes.set(0);
    execute(kUpdateDownloaded, {int64_t(0), operation->fileName()});
    operation->failed.set(true);
}

// Only an operation in the downloading list is failed. A completed flag is undone in memory and in
// the table before markFailed runs.
void LMDownloadManager::failOperation(const Operation& operation)
{
    LM_ASSERT_MAIN();
    if (!operation)
        return;
    if (!contains(m_downloading, operation))
        return;
    operation->cancel();
    removeFile(operation->tempPath());
    if (operation->completed.get()) {
        operation->completed.set(false);
        execute(kMarkUnfinished, {operation->fileName()});
    }
    markFailed(operation);
}

// A cancellation is ignored because delete, resume and redownload cancel on purpose. Any other
// error only flags a listed operation as failed, leaving its files and row.
void LMDownloadManager::downloadFailed(const Operation& operation, const net::Error& error)
{
    if (error.code == net::ErrorCode::Cancelled)
        return;
    if (isListed(operation))
        operation->failed.set(true);
}

bool LMDownloadManager::isListed(const Operation& operation) const
{
    return contains(m_downloading, operation) || contains(m_downloaded, operation);
}

bool LMDownloadManager::nameListed(const std::string& name) const
{
    return isDownloading(name) || hasDownloaded(name);
}

bool LMDownloadManager::hasDownloaded(const std::string& fileName) const
{
    LM_ASSERT_MAIN();
    // Linear in the list; names compare exactly.
    return std::any_of(m_downloaded.begin(), m_downloaded.end(), [&](const Operation& op) { return op->fileName() == fileName; });
}

bool LMDownloadManager::isDownloading(const std::string& fileName) const
{
    LM_ASSERT_MAIN();
    return std::any_of(m_downloading.begin(), m_downloading.end(), [&](const Operation& op) { return op->fileName() == fileName; });
}

std::string LMDownloadManager::targetPathWith(const std::string& fileName) const
{
    LM_ASSERT_MAIN();
    // Only downloaded operations give a path here; a name that is unknown or still downloading
    // gives an empty string.
    for (const auto& op : m_downloaded)
        if (op->fileName() == fileName)
            return op->targetPath().string();
    return {};
}

std::vector<LMDownloadManager::Operation> LMDownloadManager::downloadedItems() const
{
    LM_ASSERT_MAIN();
    // Returns a copy of the list; the operations in it are the shared ones.
    return m_downloaded;
}

std::vector<LMDownloadManager::Operation> LMDownloadManager::downloadingItems() const
{
    LM_ASSERT_MAIN();
    return m_downloading;
}

std::shared_ptr<ui::ViewController> LMDownloadManager::viewController() const
{
    LM_ASSERT_MAIN();
    auto window = ui::Window::keyWindow();
    // When the key window is not at normal level, the first normal-level window is used instead;
    // if there is none, the key window is kept.
    if (window && window->windowLevel() != ui::WindowLevelNormal) {
        for (const auto& w : ui::Window::windows())
            if (w->windowLevel() == ui::WindowLevelNormal) {
                window = w;
                break;
            }
    }
    if (!window)
        return nullptr;
    // The controller owning the window's first subview comes first, then the root controller.
    if (!window->subviews().empty())
        if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(window->subviews().front()->nextResponder()))
            return controller;
    return window->rootViewController();
}

void LMDownloadManager::showHint(const std::string& text, bool unlessDownloadCentre)
{
    auto screen = viewController();
    // Only a hint that checks for the download centre looks at the navigation's top screen; other
    // hints show on the container.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(screen); navigation && unlessDownloadCentre)
        screen = navigation->topViewController();
    if (!screen)
        return;
    // Compared by registered class name.
    if (unlessDownloadCentre && core::ClassRegistry::nameOf(*screen) == "LMDownloadCenterViewController")
        return;
    ProgressHUD::showHint(*screen, text, 1);
}

void LMDownloadManager::logEvent(const std::string& event, const std::string& label)
{
    // Forwards the event name and label, here a file name, to the log manager.
    PZLogManager::log(event, label);
}
