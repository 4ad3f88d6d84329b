#include "platform/core/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/core/ProcessState.h"

namespace core {

namespace {

struct State {
    std::mutex mutex;
    LogLevel minimum = LogLevel::Info;
    Log::Sink sink;

    void reset()
    {
        std::lock_guard g(mutex);
        minimum = LogLevel::Info;
        sink = nullptr;
    }
};

State& state()
{
    return ProcessLocal<State>::get();
}

const char* tag(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "D";
    case LogLevel::Info:
        return "I";
    case LogLevel::Warning:
        return "W";
    case LogLevel::Error:
        return "E";
    }
    return "?";
}

} // namespace

void Log::write(LogLevel level, std::string_view message)
{
    auto& s = state();
    std::unique_lock lock(s.mutex);
    if (level < s.minimum)
        return;
    if (s.sink) {
        // Unlocked, so a sink may log in turn.
        auto sink = s.sink;
        lock.unlock();
        sink(level, message);
        return;
    }
    std::string line = std::string("[lm ") + tag(level) + "] ";
    line.append(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void Log::setMinimumLevel(LogLevel level)
{
    auto& s = state();
    std::lock_guard g(s.mutex);
    s.minimum = level;
}

void Log::setSink(Sink sink)
{
    auto& s = state();
    std::lock_guard g(s.mutex);
    s.sink = std::move(sink);
}

} // namespace core
