#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Classes/Courses/LMDownloadOperation.h"
#include "platform/db/Database.h"
#include "platform/core/Observable.h"
#include "platform/core/Subscription.h"
#include "platform/net/Operation.h"
#include "platform/net/Reachability.h"

namespace db {
class DatabaseQueue;
}
namespace ui {
class ViewController;
}
class LMRecordModel;
class LMDownloadCourseItem;

// The one place that knows which lesson files are downloading and which are on the device. A
// download is keyed by its record name (the operation's fileName): the row of the table
// "DownloadOperationList" in LMDB.sqlite, the file in the video folder and the argument of every
// lookup. Transfers run five at a time; unfinished downloads come back paused after a restart; a
// drop to no network or to cellular pauses them; a finished file is checked against the length
// its transfer announced and the record's md5 before it counts as downloaded (a file whose md5
// disagrees is downloaded once more, and kept when both downloads agree), and a failed download
// is marked failed.
//   LMDownloadManager::sharedInstance()->addOperationWithRecordInfo(lesson->recordInfo, lessonTitle, courseTitle);
//   if (manager->hasDownloaded(record->name)) play(manager->targetPathWith(record->name));
// Main thread only: the main thread owns the lists and the database connection, and callers on
// other queues hop to it (core::dispatchMainSync), so no lock is held across calls. An observer
// the manager calls may call back into it. Created on the main thread (the root tab creates it at
// launch); lives for the process.
class LMDownloadManager : public std::enable_shared_from_this<LMDownloadManager> {
public:
    using Operation = std::shared_ptr<LMDownloadOperation>;

    static std::shared_ptr<LMDownloadManager> sharedInstance();

    // Queues a new download unless one of that name is listed; answers it, or null when the name
    // is listed already, is not a plain file name, or its row cannot be stored.
    Operation addOperationWithRecordInfo(const std::shared_ptr<LMRecordModel>& record, const std::string& title,
                                         const std::string& subTitle);
    // The same for a download-mode lesson row: its lesson's recording, its title and subtitle.
    Operation addOperationWithItem(const std::shared_ptr<LMDownloadCourseItem>& item);
    // A new operation continuing a failed, cancelled or finished download from its partial file, in
    // the old one's place; null when the table has no row of that name.
    Operation resumeOperation(const Operation& operation);
    // A new operation downloading the file again from the start, in the old one's place.
    Operation redownloadOperation(const Operation& operation);
    // Marks a download whose finished file proved wrong as failed: its file goes, its row is
    // unfinished again and it stays listed as downloading until resumed. May be called by an
    // observer of `completed` while the manager reports it.
    void failOperation(const Operation& operation);
    // Stops the download and removes every file of its lesson (finished and partial), its list
    // entry and its row; false when its row could not be deleted (it is still unlisted and stopped).
    bool deleteOperation(const Operation& operation);

    bool hasDownloaded(const std::string& fileName) const;
    bool isDownloading(const std::string& fileName) const;
    // The finished file of that name; "" when none is downloaded.
    std::string targetPathWith(const std::string& fileName) const;
    // The screen in front, for the manager's hints.
    std::shared_ptr<ui::ViewController> viewController() const;

    // Snapshots: finished downloads in the order they finished or were loaded, unfinished ones
    // (queued, running, paused or failed) in the order they were added.
    std::vector<Operation> downloadedItems() const;
    std::vector<Operation> downloadingItems() const;
    // The picker adds a lesson only while fewer than this are downloading.
    int maxDownloadingOperation() const { return 2147483647; }

    // Set YES to ask the root tabs for my courses or the account tab; the root sets them back to NO.
    core::Observable<bool> isGoingtoMyCourse{false};
    core::Observable<bool> isGoingtoMyAccount{false};

    // The connection to LMDB.sqlite, opened on first use; null when it cannot be opened.
    std::shared_ptr<db::DatabaseQueue> db();

private:
    LMDownloadManager();
    void reload();
    void startObservingNetwork();
    void networkChanged(net::ReachabilityStatus status);

    // The operation for a download: a GET of url into target, resuming, overwriting.
    static Operation makeOperation(const std::string& url, const std::filesystem::path& target);
    // Stores the row when it is missing (unless the caller read it from the table) and hooks up
    // progress and completion; false when the row is missing and cannot be stored.
    bool updateDownloadDataWithTask(const Operation& operation, bool stored = false);
    // A new download of a listed name under no network or cellular starts paused, with the hint.
    void applyNetworkPolicy(const Operation& operation);
    void enqueue(const Operation& operation);
    void downloadSucceeded(const Operation& operation);
    void downloadVerified(const Operation& operation, bool good);
    void downloadFailed(const Operation& operation, const net::Error& error);
    // Drops the finished file and the stored progress, and marks the operation failed.
    void markFailed(const Operation& operation);
    // Whether a finished transfer should run once more from the start (its digest disagrees with
    // the record for the first time), and whether a finished file counts as downloaded.
    static bool downloadAgain(LMDownloadOperation& operation);
    static bool fileIsGood(const LMDownloadOperation& operation);
    // Drops every listed operation of that name but keep (cancelled), so one name never has two.
    void unlistOthers(const std::string& name, const Operation& keep);

    // Runs one statement on the table; false (and a warning) when it fails or the file is not open.
    bool execute(const char* sql, const std::vector<db::Value>& values);
    bool isListed(const Operation& operation) const;
    bool nameListed(const std::string& name) const;

    void showHint(const std::string& text, bool unlessDownloadCentre);
    static void logEvent(const std::string& event, const std::string& label);

    std::vector<Operation> m_downloading;
    std::vector<Operation> m_downloaded;
    std::shared_ptr<net::OperationQueue> m_queue = net::OperationQueue::create(5);
    std::shared_ptr<db::DatabaseQueue> m_db;
    bool m_dbOpened = false;
    std::optional<net::ReachabilityStatus> m_status; // the last status heard
    core::Subscription m_reachability;
};

// Which progress reports of one transfer reach the table: the first report stores the file's
// length, and a report stores the byte count when the file has passed the last stored fraction
// plus 5 %, so a download writes its row about twenty times however many reports it makes.
class LMDownloadProgressSteps {
public:
    struct Writes {
        bool totalBytes = false;
        bool downloadedBytes = false;
    };
    Writes report(int64_t fileRead, int64_t fileExpected);

private:
    double m_mark = 0;
};

// Set while the download picker is open: schedule tabs built meanwhile make download rows.
bool LMDownloadSelectionMode();
void setLMDownloadSelectionMode(bool on);
