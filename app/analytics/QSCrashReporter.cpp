/*
 * Records a process crash to a file so the next launch can read it. install opens the record file
 * ahead of time, keeps the descriptor in g_recordFd, then hooks fatal signals and std::terminate.
 * Either path writes a name line, a thread-name line and a backtrace. The first writer takes the
 * descriptor, so a second crash writes nothing. takeRecord reads the file back into those three
 * parts and deletes it, and getBacktrace gives the current stack as text outside any crash.
 */
#include "app/analytics/QSCrashReporter.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <typeinfo>

#include "platform/core/File.h"
#include "platform/core/Paths.h"

namespace {

// SIGPIPE is not among these; install ignores it instead.
const int kSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS};
// Caps the record read back at 64 KiB.
const size_t kMaxRecord = 64 * 1024;

std::atomic<int> g_recordFd{-1};

// Loops because write may accept fewer bytes than asked. An error or a zero-byte write returns
// early, leaving the record short.
void put(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

// Only async-signal-safe calls from here on: write, prctl, backtrace (loaded at install).
void writeRecord(const char* name, const char* detail)
{
    // The exchange makes the descriptor single-use: a crash inside the handler, or on another
    // thread, finds -1 and returns.
    const int fd = g_recordFd.exchange(-1);
    if (fd < 0)
        return;
    put(fd, name);
    if (detail) {
        put(fd, ": ");
        put(fd, detail);
    }
    put(fd, "\n");
    // PR_GET_NAME fills at most 16 bytes including the terminator; the 17th stays zero.
    char thread[17] = {};
    ::prctl(PR_GET_NAME, thread);
    put(fd, thread);
    put(fd, "\n");
    void* frames[128];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 128), fd);
    ::close(fd);
}

void onSignal(int signal)
{
    // "Signal 11": the number, written by hand since nothing that formats is safe here.
    char name[32] = "Signal ";
    char digits[12];
    int count = 0;
    // Collects digits lowest first, so signal 11 gives '1','1'. The count==0 test makes signal 0
    // still produce "0".
    for (unsigned value = unsigned(signal); count == 0 || value > 0; value /= 10)
        digits[count++] = char('0' + value % 10);
    size_t at = std::strlen(name);
    // Copies the digits back in reverse and stops before the end of the 32-byte buffer, giving
    // "Signal 11".
    while (count > 0 && at + 1 < sizeof name)
        name[at++] = digits[--count];
    name[at] = '\0';
    // Afterwards the default action is restored and the signal raised again, so the process still
    // ends the usual way.
    writeRecord(name, nullptr);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void onTerminate()
{
    std::string name = "Uncaught exception";
    std::string reason;
    // Rethrowing the current exception is how its type is learned. A non-std exception keeps the
    // generic name and no reason.
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            name = QSCrashReporter::exceptionName(e);
            reason = e.what();
        } catch (...) {
        }
    }
    writeRecord(name.c_str(), reason.empty() ? nullptr : reason.c_str());
    ::signal(SIGABRT, SIG_DFL);
    // SIGABRT was reset to default just before, so abort ends the process without entering
    // onSignal.
    std::abort();
}

} // namespace

std::string QSCrashReporter::exceptionName(const std::exception& exception)
{
    const char* mangled = typeid(exception).name();
    int status = 0;
    // The demangled buffer is malloc'd, so std::free releases it. "St13runtime_error" becomes
    // "std::runtime_error"; when demangling fails, the mangled name is returned.
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
}

std::filesystem::path QSCrashReporter::recordPath()
{
    return core::Paths::library() / "tallymetry.crash";
}

bool QSCrashReporter::install(const std::filesystem::path& file)
{
    // O_TRUNC empties any older record, so takeRecord must run before install to keep the previous
    // crash.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Installing again swaps in the new descriptor and closes the old one.
    if (const int old = g_recordFd.exchange(fd); old >= 0)
        ::close(old);
    // The first backtrace loads its unwinder, which must not happen inside a handler.
    void* warm[1];
    ::backtrace(warm, 1);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // The default action is restored on entry, so the same signal raised again inside the handler
    // ends the process instead of looping.
    action.sa_flags = SA_RESETHAND;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    std::set_terminate(onTerminate);
    return true;
}

std::optional<QSCrashRecord> QSCrashReporter::takeRecord(const std::filesystem::path& file)
{
    auto bytes = core::File::read(file);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    // The file is removed before this check, so an unreadable or empty record is gone too.
    if (!bytes || bytes->empty())
        return std::nullopt;
    if (bytes->size() > kMaxRecord)
        bytes->resize(kMaxRecord);
    QSCrashRecord record;
    // For "Signal 11\nmain\n#0 ...\n", name is "Signal 11", threadName is "main" and callstack is
    // "#0 ..." with trailing newlines stripped. A file with no newline is all name.
    const size_t first = bytes->find('\n');
    const size_t second = first == std::string::npos ? std::string::npos : bytes->find('\n', first + 1);
    record.name = bytes->substr(0, first);
    if (first != std::string::npos)
        record.threadName = bytes->substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos)
        record.callstack = bytes->substr(second + 1);
    while (!record.callstack.empty() && record.callstack.back() == '\n')
        record.callstack.pop_back();
    return record;
}

std::vector<std::string> QSCrashReporter::getBacktrace()
{
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    std::vector<std::string> texts;
    // backtrace_symbols returns one malloc'd block holding the array and its strings, so a single
    // free releases it; a null result leaves texts empty.
    if (char** symbols = ::backtrace_symbols(frames, count)) {
        texts.assign(symbols, symbols + count);
        std::free(symbols);
    }
    return texts;
}

void InstallUncaughtExceptionHandler()
{
    // The result is ignored; if the file cannot be opened, no handler is installed.
    QSCrashReporter::install(QSCrashReporter::recordPath());
}
