/*
 * Downloads a request into a temporary file beside the target, resumes from the bytes already
 * there with a Range request, and moves the finished file onto the target. Each run of the
 * transfer is a Sink that writes and digests bytes on the network thread and posts progress and
 * its end to the main run loop. The operation keeps one current sink under m_sinkMutex and ignores
 * progress and end reports from any other sink. pause and cancel detach and stop the current sink.
 * report then chooses between a restart from byte 0 (when m_again asks for one), success and
 * failure, and hands the outcome to the callbacks.
 */
#include "platform/net/DownloadOperation.h"

#include <chrono>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/Crypto.h"
#include "platform/core/Guard.h"
#include "platform/core/CheckedInteger.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/net/InFlight.h"
#include "platform/net/Transfer.h"

namespace net {

namespace fs = std::filesystem;

namespace {

// "bytes START-END/TOTAL": START and TOTAL (-1 for "*"), or nullopt when malformed or when a
// number does not fit.
std::optional<std::pair<int64_t, int64_t>> parseContentRange(std::string_view value)
{
    if (!value.starts_with("bytes "))
        return std::nullopt;
    value.remove_prefix(6);
    const auto dash = value.find('-');
    const auto slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    auto number = [](std::string_view digits) -> std::optional<int64_t> {
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        return core::checkedLeadingInteger(digits);
    };
    const auto start = number(value.substr(0, dash));
    const auto end = number(value.substr(dash + 1, slash - dash - 1));
    const std::string_view totalText = value.substr(slash + 1);
    const auto total = totalText == "*" ? std::optional<int64_t>(-1) : number(totalText);
    if (!start || !end || !total || *end < *start)
        return std::nullopt;
    return std::make_pair(*start, *total);
}

std::optional<Error> moveFile(const fs::path& from, const fs::path& to, bool overwrite)
{
    std::error_code ec;
    // Without overwrite, an existing target fails the download and leaves the temporary file in
    // place.
    if (!overwrite && fs::exists(to, ec))
        return Error{ErrorCode::FileError, "a file already exists at " + to.string()};
    fs::create_directories(to.parent_path(), ec);
    fs::rename(from, to, ec);
    // rename cannot cross filesystems; the file is then copied, and the source is removed only
    // when the copy succeeded.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            fs::remove(from, ec);
    }
    if (ec)
        return Error{ErrorCode::FileError, "cannot move the download to " + to.string() + ": " + ec.message()};
    return std::nullopt;
}

} // namespace

// One run of the transfer into the temporary file. Its mutex guards the file: once stop() returns no
// byte reaches the file, whatever the network thread is doing.
class DownloadOperation::Sink : public detail::Transfer {
public:
    // offset is the size of the temporary file this run asks the server to continue from, or 0 to
    // start it over.
    Sink(HttpRequest request, std::weak_ptr<DownloadOperation> owner, fs::path temp, fs::path target, bool overwrite, int64_t offset,
         bool digest)
        : Transfer(std::move(request))
        , m_owner(std::move(owner))
        , m_temp(std::move(temp))
        , m_target(std::move(target))
        , m_overwrite(overwrite)
        , m_offset(offset)
    {
        if (digest)
            m_md5 = std::make_unique<core::Md5Stream>();
    }
    ~Sink() override { closeFile(); }

    // Takes the same lock as onData, so a write in progress finishes first and every later one
    // sees m_live false.
    void stop()
    {
        std::lock_guard g(m_mutex);
        m_live = false;
        closeFile();
    }

    struct Snapshot {
        int64_t bytes, transferRead, transferExpected, fileRead, fileExpected;
    };
    // Takes the bytes since the last report.
    Snapshot takeProgress()
    {
        std::lock_guard g(m_mutex);
        Snapshot s{m_unreported, m_transferRead, m_transferExpected, m_fileRead, m_fileExpected};
        m_unreported = 0;
        // Clearing the flag lets the next chunk or tick post another report.
        m_progressPosted = false;
        return s;
    }
    // Read on the main thread once the transfer has reported its end.
    const std::string& md5Hex() const { return m_md5Hex; }

protected:
    long bufferSize() const override { return 512 * 1024; }
    bool isBulk() const override { return true; }

    // Returning false ends the transfer, and m_error keeps the reason for onDone.
    bool onHead(const HttpResponse& head) override
    {
        std::lock_guard g(m_mutex);
        if (!m_live)
            return false;
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
        const int64_t length = head.expectedLength();
        // With offset 100, "bytes 100-999/1000" gives a fileRead of 100 and a fileExpected of
        // 1000; with "*" as the total and a body length of 900, fileExpected is still 1000.
        if (head.status == 206) {
            const auto range = parseContentRange(head.headers.get("Content-Range"));
            if (!range || range->first != m_offset) {
                m_error = Error{ErrorCode::BadStatus, "the server resumed at another byte than " + std::to_string(m_offset), head.status};
                return false;
            }
            flags |= O_APPEND;
            m_fileRead = m_offset;
            m_fileExpected = range->second >= 0 ? range->second : (length >= 0 ? m_offset + length : -1);
        } else if (head.status >= 200 && head.status <= 299) {
            flags |= O_TRUNC; // the whole file again: start it over
            m_fileRead = 0;
            m_fileExpected = length;
        } else {
            m_error = Error{ErrorCode::BadStatus, "download failed with status " + std::to_string(head.status), head.status};
            return false;
        }
        m_transferExpected = length;
        m_fd = ::open(m_temp.c_str(), flags, 0644);
        if (m_fd < 0) {
            m_error = Error{ErrorCode::FileError, "cannot write " + m_temp.string()};
            return false;
        }
        // The digest covers the whole file: what an earlier run left, then what arrives.
        if (m_md5 && (flags & O_APPEND) && !m_md5->updateFromFile(m_temp, m_offset)) {
            m_error = Error{ErrorCode::FileError, "cannot read " + m_temp.string()};
            return false;
        }
        return true;
    }

    bool onData(const char* data, size_t size) override
    {
        bool post = false;
        {
            std::lock_guard g(m_mutex);
            if (!m_live || m_fd < 0)
                return false;
            // Loops until every byte is written and retries a write interrupted by a signal; a
            // zero-length or failed write stops the transfer with FileError.
            for (size_t done = 0; done < size;) {
                const ssize_t n = ::write(m_fd, data + done, size - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    m_error = Error{ErrorCode::FileError, "cannot write " + m_temp.string()};
                    return false;
                }
                done += size_t(n);
            }
            if (m_md5)
                m_md5->update(std::string_view(data, size));
            m_transferRead += int64_t(size);
            m_fileRead += int64_t(size);
            m_unreported += int64_t(size);
            // The decision is made under the lock, but the post happens after it is released.
            post = progressDueLocked(false);
        }
        if (post)
            postProgress();
        return true;
    }

    void onTick() override
    {
        bool post;
        {
            std::lock_guard g(m_mutex);
            // A tick flushes whatever is left regardless of the 50 ms interval, but still only
            // when no report is waiting.
            post = m_live && progressDueLocked(true);
        }
        if (post)
            postProgress();
    }

    void onDone(HttpResponse head, std::optional<Error> error) override
    {
        {
            std::lock_guard g(m_mutex);
            if (!m_live)
                return; // paused or cancelled: the operation has already moved on
            m_live = false;
            closeFile();
            if (progressDueLocked(true))
                postProgress(); // the last bytes are reported before the end
            // An error recorded in onHead or onData takes precedence over the one the transfer
            // reports.
            if (m_error)
                error = m_error;
            // Under the lock, so a cancel that returned first also keeps the target untouched.
            if (!error)
                error = moveFile(m_temp, m_target, m_overwrite);
            if (!error && m_md5)
                m_md5Hex = m_md5->finishHex();
        }
        auto self = std::static_pointer_cast<Sink>(shared_from_this());
        // The posted call carries self, so the sink outlives the transfer until report compares it
        // with the current sink.
        core::RunLoop::main().post(core::guarded(m_owner, [self, head = std::move(head), error = std::move(error)](DownloadOperation& owner) mutable {
            owner.report(self, std::move(error), std::move(head));
        }));
    }

private:
    // Reports go out at most every 50 ms and one at a time, so a fast transfer folds many chunks
    // into one report and the main loop is not woken for each; a tick or the end sends the rest.
    bool progressDueLocked(bool flush)
    {
        const auto now = std::chrono::steady_clock::now();
        // The first chunk always posts because m_lastPost starts at the clock's epoch; chunks
        // arriving after that add up in m_unreported until takeProgress runs and 50 ms have
        // passed.
        if (m_progressPosted || m_unreported == 0 || (!flush && now - m_lastPost < std::chrono::milliseconds(50)))
            return false;
        m_progressPosted = true;
        m_lastPost = now;
        return true;
    }

    void postProgress()
    {
        auto self = std::static_pointer_cast<Sink>(shared_from_this());
        core::RunLoop::main().post(core::guarded(m_owner, [self](DownloadOperation& owner) { owner.reportProgress(self); }));
    }

    void closeFile()
    {
        // Safe to call repeatedly: the descriptor is set to -1 once closed.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    std::weak_ptr<DownloadOperation> m_owner;
    const fs::path m_temp, m_target;
    const bool m_overwrite;
    const int64_t m_offset;

    std::mutex m_mutex;
    bool m_live = true;
    int m_fd = -1;
    std::optional<Error> m_error;
    std::unique_ptr<core::Md5Stream> m_md5;
    std::string m_md5Hex;
    // An expected count of -1 means the length is unknown.
    int64_t m_transferRead = 0, m_transferExpected = -1, m_fileRead = 0, m_fileExpected = -1, m_unreported = 0;
    bool m_progressPosted = false;
    std::chrono::steady_clock::time_point m_lastPost;
};

std::shared_ptr<DownloadOperation> DownloadOperation::create(HttpRequest request, fs::path targetPath, bool shouldResume)
{
    return std::shared_ptr<DownloadOperation>(new DownloadOperation(std::move(request), std::move(targetPath), shouldResume));
}

DownloadOperation::DownloadOperation(HttpRequest request, fs::path targetPath, bool shouldResume)
    : m_request(std::move(request))
    , m_targetPath(std::move(targetPath))
    , m_shouldResume(shouldResume)
    , m_epoch(detail::processEpoch())
{
    // A download may take long: it fails only when no byte moves for the time-out.
    if (m_request.idleTimeout <= 0)
        m_request.idleTimeout = m_request.timeout > 0 ? m_request.timeout : 60;
    // The total time-out is cleared: with a timeout of 30 and no idle time-out, the idle time-out
    // becomes 30; with neither set, it becomes 60.
    m_request.timeout = 0;
}

fs::path DownloadOperation::temporaryPath() const
{
    // The temporary file sits in the target's own directory, so moveFile's rename usually stays on
    // one filesystem.
    return fs::path(m_targetPath.string() + ".download");
}

void DownloadOperation::setProgressCallback(Progress progress)
{
    m_progress = std::move(progress);
}

void DownloadOperation::setCompletion(Success success, Failure failure)
{
    m_success = std::move(success);
    m_failure = std::move(failure);
}

void DownloadOperation::main()
{
    startTransfer(false);
}

// fromStart, used by a restart from report, ignores any temporary file. Otherwise the file's size
// becomes the resume offset, and a filesystem error resets it to 0.
void DownloadOperation::startTransfer(bool fromStart)
{
    const fs::path temp = temporaryPath();
    std::error_code ec;
    fs::create_directories(temp.parent_path(), ec);
    int64_t offset = 0;
    if (!fromStart && m_shouldResume && fs::is_regular_file(temp, ec))
        offset = int64_t(fs::file_size(temp, ec));
    if (ec)
        offset = 0;
    // Whatever the first run chose, a run after a pause continues the file.
    m_shouldResume = true;

    HttpRequest request = m_request;
    if (offset > 0)
        request.headers.set("Range", "bytes=" + std::to_string(offset) + "-");
    auto sink = std::make_shared<Sink>(std::move(request), std::static_pointer_cast<DownloadOperation>(shared_from_this()), temp,
                                       m_targetPath, m_overwrite, offset, m_computeMD5);
    {
        std::lock_guard g(m_sinkMutex);
        m_sink = sink;
        // m_keepAlive holds the operation until detachSink releases it.
        m_keepAlive = shared_from_this();
    }
    core::ProcessLocal<detail::InFlight<DownloadOperation>>::get().add(std::static_pointer_cast<DownloadOperation>(shared_from_this()));
    sink->start();
}

// Drops every callback and stops the sink without any report.
void DownloadOperation::letGoAtReset()
{
    m_success = nullptr;
    m_failure = nullptr;
    m_progress = nullptr;
    m_again = nullptr;
    detachSink();
}

std::shared_ptr<DownloadOperation::Sink> DownloadOperation::detachSink()
{
    std::shared_ptr<Sink> sink;
    std::shared_ptr<Operation> keepAlive; // released by the caller, which holds its own reference
    {
        std::lock_guard g(m_sinkMutex);
        sink.swap(m_sink);
        keepAlive.swap(m_keepAlive);
    }
    // stop runs before cancel, so no byte reaches the file once this returns, even while the
    // network thread is still finishing.
    if (sink) {
        sink->stop();
        sink->cancel();
    }
    return sink;
}

void DownloadOperation::pause()
{
    if (isFinished() || isCancelled() || isPaused())
        return;
    // detachSink releases m_keepAlive, so self holds the operation until suspend has run; the
    // temporary file stays so the next run can resume.
    auto self = shared_from_this();
    detachSink();
    suspend();
}

void DownloadOperation::resume()
{
    unsuspend();
}

void DownloadOperation::cancel()
{
    // A second cancel finds markCancelled false and does nothing.
    if (!markCancelled())
        return;
    auto self = std::static_pointer_cast<DownloadOperation>(shared_from_this());
    detachSink();
    // A null sink skips the current-sink check in report, and m_reported lets only the first of
    // this report and the sink's own end through.
    core::RunLoop::main().post([self] { self->report(nullptr, Error{ErrorCode::Cancelled, "cancelled"}, {}); });
}

void DownloadOperation::reportProgress(const std::shared_ptr<Sink>& sink)
{
    {
        std::lock_guard g(m_sinkMutex);
        // Progress is passed on only from the current sink, and only within the process epoch in
        // which the operation was created.
        if (m_sink != sink || m_epoch != detail::processEpoch())
            return; // a report from a run that was paused or cancelled since, or from before a reset
    }
    const auto s = sink->takeProgress();
    if (s.bytes > 0 && m_progress)
        m_progress(s.bytes, s.transferRead, s.transferExpected, s.fileRead, s.fileExpected);
}

void DownloadOperation::report(const std::shared_ptr<Sink>& sink, std::optional<Error> error, HttpResponse head)
{
    if (m_reported)
        return;
    if (sink) {
        std::lock_guard g(m_sinkMutex);
        if (m_sink != sink)
            return;
    }
    m_reported = true;
    if (sink)
        m_md5Hex = sink->md5Hex();
    detachSink();
    // An operation that outlived a process-state reset finishes silently, without calling any
    // callback.
    if (m_epoch != detail::processEpoch()) {
        m_success = nullptr;
        m_failure = nullptr;
        m_progress = nullptr;
        m_again = nullptr;
        finish();
        return;
    }
    auto self = std::static_pointer_cast<DownloadOperation>(shared_from_this());
    // When m_again returns true, the download starts over from byte 0 and m_reported is cleared so
    // the new run can report.
    if (!error && sink && !isCancelled() && !isPaused() && m_again) {
        // The check may pause or cancel us; then the operation ends as it would have.
        auto again = m_again;
        if (again(self) && !isCancelled() && !isPaused()) {
            m_reported = false;
            m_md5Hex.clear();
            startTransfer(true);
            return;
        }
    }
    if (isCancelled())
        error = Error{ErrorCode::Cancelled, "cancelled"};
    m_response = std::move(head);
    m_error = error;
    // The callbacks are moved out before finish, so each runs at most once, and each runs after
    // finish.
    auto success = std::move(m_success);
    auto failure = std::move(m_failure);
    m_progress = nullptr;
    m_again = nullptr;
    finish();
    if (error) {
        if (failure)
            failure(self, *error);
    } else if (success) {
        success(self);
    }
}

} // namespace net
