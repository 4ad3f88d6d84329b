#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What a crash left behind for the next start.
struct QSCrashRecord {
    std::string name; // "Signal 11", or the uncaught exception's type and reason
    std::string threadName;
    std::string callstack;
};

// Crash capture for the analytics library. A fatal signal or an uncaught exception writes its name
// and a backtrace into a file opened beforehand (nothing else is safe inside a signal handler),
// then the default action is restored and the signal raised again, so the process ends as it
// would have. At the next start the tracker takes the record and sends it as a "qs_crash" event.
// Broken pipes are ignored.
//   QSCrashReporter::install(QSCrashReporter::recordPath());
//   if (auto crash = QSCrashReporter::takeRecord()) ...
// install() and takeRecord() belong to one thread at a time; the handlers run on the failing thread.
class QSCrashReporter {
public:
    static std::filesystem::path recordPath();
    // false when the record file cannot be opened; the handlers are then not installed.
    static bool install(const std::filesystem::path& file);
    // Reads and deletes the record a crash left; nullopt when there is none.
    static std::optional<QSCrashRecord> takeRecord(const std::filesystem::path& file = recordPath());
    // The dynamic type of an exception as written in code ("std::runtime_error"), not as the
    // compiler mangles it ("St13runtime_error").
    static std::string exceptionName(const std::exception& exception);
    // The calling thread's backtrace, at most 128 symbolised frames.
    static std::vector<std::string> getBacktrace();
};

// Installs the crash handlers with the record file in its usual place.
void InstallUncaughtExceptionHandler();
