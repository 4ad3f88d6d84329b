#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/Observable.h"
#include "platform/net/DownloadOperation.h"

// One resumable download of one lesson file, carrying the record's fields from the download
// manager to the download centre. Every request carries the live host's root as its Referer, and
// the partial file lies in the video store's "temps" folder under the same name as the target.
//   auto op = LMDownloadOperation::create(net::HttpRequest::get(url), *store->mp4FilePathForName(name), true);
// The plain fields are set before the manager lists the operation and only read afterwards. The
// observed ones (progress, completion, pause, failure) are set on the main thread, where their
// observers run; a value set elsewhere lands on the main loop's next turn.
class LMDownloadOperation : public net::DownloadOperation {
public:
    static std::shared_ptr<LMDownloadOperation> create(net::HttpRequest request, std::filesystem::path targetPath, bool shouldResume);

    // The record name: the last component of the target path.
    const std::string& fileName() const { return m_fileName; }

    std::string downloadUrl;
    core::Observable<int64_t> downloadedBytes{0}; // file bytes so far, a resumed part included
    core::Observable<int64_t> totalBytes{0};      // the whole file's length as the transfer reports it
    std::string title;                            // the lesson's title
    std::string subTitle;                         // the course's title
    int64_t expireTime = 0;                       // ms since 1970; 0 = never
    int64_t lastModified = 0;                     // ms
    std::string md5;
    int courseId = 0;
    std::string lessonId;
    int64_t size = 0; // the record's size in bytes
    core::Observable<bool> completed{false};
    core::Observable<bool> isPause{false};
    // The transfer or the check of the finished file failed; a new operation restarts it.
    core::Observable<bool> failed{false};
    // The digest of a whole download that disagreed with the record; the manager's, main thread.
    std::string firstDigest;

    // Whether the file at the target is whole: as long as its transfer announced (`totalBytes`),
    // or any length when none was announced, since the record's size may be wrong while the host
    // serves the file it means. The one rule of the manager and the download centre.
    bool hasWholeFile() const;

protected:
    LMDownloadOperation(net::HttpRequest request, std::filesystem::path targetPath, bool shouldResume);
    std::filesystem::path temporaryPath() const override;

private:
    static net::HttpRequest withReferer(net::HttpRequest request);

    std::string m_fileName;
};
