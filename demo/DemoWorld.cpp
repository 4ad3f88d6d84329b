/*
 * Reads, writes and sets aside the demo world's one JSON file. load reads at most kMaxBytes
 * through readBounded, parses the bytes and checks the envelope; on any failure it logs why and
 * answers nothing. save stamps the version and writes the whole text atomically, unless it matches
 * what this object last wrote; m_mutex guards that remembered text. setAside renames the file to a
 * timestamped name beside it and never replaces a file already there.
 */
#include "demo/DemoWorld.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cmath>
#include <fstream>

#include "demo/DemoClock.h"
#include "platform/core/File.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"

namespace lmdemo {

namespace {

// The file's bytes, or why not; never more than DemoWorld::kMaxBytes are read.
std::optional<std::string> readBounded(const std::filesystem::path& file, std::string& why)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        why = "none is kept there";
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(file, ec);
    // The size's error code is checked with the type test, so a size that cannot be read gives "it
    // is not a file" before the size is used.
    if (ec || !std::filesystem::is_regular_file(file, ec)) {
        why = "it is not a file";
        return std::nullopt;
    }
    if (size > DemoWorld::kMaxBytes) {
        why = "it is larger than a world";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    // The file may have grown since its size was read: one byte more than a world says so.
    std::string bytes(DemoWorld::kMaxBytes + 1, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    if (in.bad()) {
        why = "it cannot be read";
        return std::nullopt;
    }
    // gcount is how many bytes arrived. A file that shrank comes out shorter; one that grew past
    // kMaxBytes fills the extra byte and is refused below.
    bytes.resize(size_t(in.gcount()));
    if (bytes.size() > DemoWorld::kMaxBytes) {
        why = "it is larger than a world";
        return std::nullopt;
    }
    return bytes;
}

} // namespace

std::filesystem::path DemoWorld::defaultFile()
{
    return core::Paths::library() / "DemoWorld.json";
}

std::optional<core::Json> DemoWorld::load() const
{
    std::string why;
    auto bytes = readBounded(m_file, why);
    auto state = bytes ? core::parseJson(*bytes) : std::nullopt;
    if (bytes && !state)
        why = "it is not JSON, perhaps cut short";
    const core::Json none;
    const core::Json& origin = state ? core::at(*state, "origin") : none;
    // An origin of 0, of 5e10 or of NaN fails the check, and so does a version other than
    // kVersion; the parsed value is then dropped.
    if (state && (!state->is_object() || core::at(*state, "version") != kVersion || !origin.is_number() ||
                  !std::isfinite(origin.get<double>()) || origin.get<double>() <= 0 || origin.get<double>() > kLatestOrigin)) {
        why = "it is not a world of this version";
        state.reset();
    }
    if (!state) {
        core::log("demo: no world to go on with in " + m_file.string() + " (" + why + "); a fresh world starts");
        return std::nullopt;
    }
    return state;
}

bool DemoWorld::save(core::Json state)
{
    state["version"] = kVersion;
    std::string text = core::toJsonText(state);
    std::lock_guard lock(m_mutex);
    // The text is compared under the lock, so two equal saves write once. A failed write leaves
    // m_saved as it was, so the next equal save tries again.
    if (text == m_saved)
        return true;
    if (core::File::writeAtomically(m_file, text, 0600)) {
        m_saved = std::move(text);
        return true;
    }
    core::log(core::LogLevel::Warning, "demo: cannot keep the world in " + m_file.string());
    return false;
}

std::optional<std::filesystem::path> DemoWorld::setAside(core::Seconds at) const
{
    std::error_code ec;
    // symlink_status counts a dangling link as a kept file, so the link itself is moved.
    if (!std::filesystem::exists(std::filesystem::symlink_status(m_file, ec)))
        return std::nullopt;
    const std::string stem = m_file.stem().string() + "-" + localText(at, "yyyyMMdd-HHmmss");
    // Sets aside come from a person's restarts: a hundred within one second is not one.
    for (int n = 1; n <= 100; ++n) {
        const auto aside = m_file.parent_path() / (stem + (n > 1 ? "-" + std::to_string(n) : "") + m_file.extension().string());
        // RENAME_NOREPLACE makes a taken name fail with EEXIST instead of being replaced. Any
        // other error ends the tries at once.
        if (::renameat2(AT_FDCWD, m_file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST)
            break;
    }
    core::log(core::LogLevel::Warning, "demo: cannot set the kept world aside in " + m_file.parent_path().string());
    return std::nullopt;
}

} // namespace lmdemo
