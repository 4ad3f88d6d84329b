#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/net/HttpTypes.h"
#include "platform/net/Operation.h"

namespace net {

namespace detail {
template <class T>
class InFlight;
}

// A resumable download of one file: a GET into a temporary file, moved to the target on success.
//   auto op = DownloadOperation::create(HttpRequest::get(url), "/home/x/Mp4Files/a.mp4", true);
//   op->setCompletion([](auto& op) { done(); }, [](auto& op, const Error& e) { failed(); });
//   queue->addOperation(op);
// With shouldResume and a temporary file present, it asks only for the rest (a byte range from the
// file's length) and appends only when a 206 reply's Content-Range starts there; a 200 starts the file
// over; any other status fails and leaves the temporary file and the target alone. pause() stops the
// transfer and keeps the file; resume() continues from its length. pause() and cancel() may be called
// from any thread and stop every write to the file before they return. Callbacks run on the main queue;
// after cancel() only the failure callback (Cancelled) runs.
class DownloadOperation : public Operation {
public:
    // (bytes this report, bytes read in this transfer, bytes expected in this transfer, file bytes so far,
    // file bytes expected); expected values are -1 when the server did not say.
    using Progress = std::function<void(int64_t bytes, int64_t transferRead, int64_t transferExpected, int64_t fileRead,
                                        int64_t fileExpected)>;
    using Success = std::function<void(const std::shared_ptr<DownloadOperation>& op)>;
    using Failure = std::function<void(const std::shared_ptr<DownloadOperation>& op, const Error& error)>;

    static std::shared_ptr<DownloadOperation> create(HttpRequest request, std::filesystem::path targetPath, bool shouldResume);

    const HttpRequest& request() const { return m_request; }
    const std::filesystem::path& targetPath() const { return m_targetPath; }
    // Where the partial file lives; a subclass names its own by overriding temporaryPath().
    std::filesystem::path tempPath() const { return temporaryPath(); }
    bool shouldOverwrite() const { return m_overwrite; }
    void setShouldOverwrite(bool overwrite) { m_overwrite = overwrite; }

    // Digests the file as it is written (and the part on disk when it resumes), so a caller that
    // checks the finished file need not read it again. Set before the operation starts.
    void setComputesMD5(bool on) { m_computeMD5 = on; }
    // The finished file's MD5 in lower-case hex; "" unless computed (main thread, after success).
    const std::string& md5Hex() const { return m_md5Hex; }

    // Asked on the main queue when a transfer has ended well, before the operation finishes (the
    // file is at the target path and md5Hex() is its digest): true downloads the whole file once
    // more, from the start, in the same operation, which then reports its progress from zero.
    using Again = std::function<bool(const std::shared_ptr<DownloadOperation>& op)>;
    void setDownloadAgainCheck(Again again) { m_again = std::move(again); }

    void setProgressCallback(Progress progress);
    void setCompletion(Success success, Failure failure);

    void pause();
    void resume();
    void cancel() override;

    // The last status and headers received (main thread, after a report).
    const HttpResponse& response() const { return m_response; }
    const std::optional<Error>& error() const { return m_error; }

protected:
    DownloadOperation(HttpRequest request, std::filesystem::path targetPath, bool shouldResume);
    // The partial file: by default the target path with ".download" added.
    virtual std::filesystem::path temporaryPath() const;
    void main() override;

private:
    class Sink;
    friend class detail::InFlight<DownloadOperation>;
    // A process reset stops the transfer and lets the operation go: its report will never come.
    void letGoAtReset();
    // One transfer into the temporary file: from its length, or from nothing.
    void startTransfer(bool fromStart);
    void report(const std::shared_ptr<Sink>& sink, std::optional<Error> error, HttpResponse head);
    void reportProgress(const std::shared_ptr<Sink>& sink);
    std::shared_ptr<Sink> detachSink();

    HttpRequest m_request;
    std::filesystem::path m_targetPath;
    bool m_shouldResume;
    bool m_overwrite = true;
    bool m_computeMD5 = false;
    std::string m_md5Hex;
    Progress m_progress;
    Success m_success;
    Failure m_failure;
    Again m_again;
    HttpResponse m_response;
    std::optional<Error> m_error;
    std::mutex m_sinkMutex;
    std::shared_ptr<Sink> m_sink;
    std::shared_ptr<Operation> m_keepAlive; // while a transfer runs, for callers that drop the operation
    bool m_reported = false;
    uint64_t m_epoch;
};

} // namespace net
