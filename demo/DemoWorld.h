#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/Json.h"

namespace lmdemo {

// The demo world's state kept in its home, so a relaunch goes on with the same story: one small
// JSON file, written whole each time (a temporary file renamed over it) with mode 0600, as it
// holds session tokens; a save that would write what the file holds already writes nothing. A
// file that is not to be gone on with is set aside beside it, never overwritten. Reading is lenient: a missing, oversized, cut or malformed file gives
// nothing and a log line saying why, and the world starts afresh. What the file holds beyond its
// envelope ("version", "origin") is its writers' to check. Nothing of its contents is logged.
//   DemoWorld world(DemoWorld::defaultFile());
//   if (auto saved = world.load()) origin = core::asDouble((*saved)["origin"]);
//   world.save(state);
// Thread-safe.
class DemoWorld {
public:
    // A kept world is a few kilobytes; anything much larger is not one.
    static constexpr size_t kMaxBytes = size_t(1) << 20;
    static constexpr int kVersion = 1;
    // An origin later than this (seconds, centuries ahead) is not one: dates made from it would
    // not fit their fields.
    static constexpr double kLatestOrigin = 4e10;

    explicit DemoWorld(std::filesystem::path file) : m_file(std::move(file)) {}
    // "DemoWorld.json" in the Library folder of the home in use.
    static std::filesystem::path defaultFile();
    const std::filesystem::path& file() const { return m_file; }

    // The kept state: an object of this version with a positive "origin" (seconds) no later than
    // kLatestOrigin.
    std::optional<core::Json> load() const;
    // Writes the state with "version" set, unless this object last wrote the same; false when the
    // file cannot be written.
    bool save(core::Json state);
    // Moves the kept file to "DemoWorld-<yyyyMMdd-HHmmss of at, local time>.json" beside it, with
    // "-2", "-3"... when that name is taken, so it can be looked at or put back. The new path, or
    // nothing when no file is kept or it cannot be moved.
    std::optional<std::filesystem::path> setAside(core::Seconds at) const;

private:
    std::filesystem::path m_file;
    std::mutex m_mutex;
    // What save() last wrote.
    std::string m_saved;
};

} // namespace lmdemo
