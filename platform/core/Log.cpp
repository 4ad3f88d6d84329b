/*
 * Writes log lines either to a replaceable sink or to stderr, filtered by a minimum level. The
 * level and sink sit in process-local state behind a Locked. write copies out the sink under the
 * lock and calls it unlocked, so a sink may log without tripping Locked's re-entry check.
 */
#include "platform/core/Log.h"

#include <cstdio>
#include <string>

#include "platform/core/Locked.h"
#include "platform/core/ProcessState.h"

namespace core {

namespace {

struct State {
    LogLevel minimum = LogLevel::Info;
    Log::Sink sink;
};

Locked<State>& state()
{
    return ProcessLocal<Locked<State>>::get();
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
    bool wanted = false;
    Log::Sink sink;
    state().with([&](const State& s) {
        // Levels compare in enum order: Debug, Info, Warning, Error.
        wanted = level >= s.minimum;
        if (wanted)
            sink = s.sink;
    });
    if (!wanted)
        return;
    if (sink) {
        // Called unlocked, so a sink may log in turn.
        sink(level, message);
        return;
    }
    // The whole line is built first, so Warning "x" is written by a single fwrite as "[lm W] x\n".
    std::string line = std::string("[lm ") + tag(level) + "] ";
    line.append(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void Log::setMinimumLevel(LogLevel level)
{
    state().with([&](State& s) { s.minimum = level; });
}

void Log::setSink(Sink sink)
{
    // The swap leaves the old sink in the parameter.
    state().with([&](State& s) { std::swap(s.sink, sink); });
    // The old sink dies here, unlocked.
}

} // namespace core
