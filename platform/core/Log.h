#pragma once

#include <functional>
#include <string_view>

namespace core {

enum class LogLevel { Debug, Info, Warning, Error };

// Console logging: one line per message on stderr. Never pass secrets (tokens, passwords,
// keys, cookies) to it.
//   core::log(LogLevel::Warning, "push bind failed");
// Tests may capture lines with setSink(). Thread-safe; lines never interleave. A ProcessState
// reset restores stderr and the Info threshold.
class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void write(LogLevel level, std::string_view message);
    static void setMinimumLevel(LogLevel level);
    // An empty sink writes to stderr again.
    static void setSink(Sink sink);
};

inline void log(LogLevel level, std::string_view message) { Log::write(level, message); }
inline void log(std::string_view message) { Log::write(LogLevel::Info, message); }

} // namespace core
