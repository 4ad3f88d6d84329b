#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Whole-file reads and atomic writes for the app's own stores (defaults, cookies, records).
//   File::writeAtomically(Paths::preferences() / "x.plist", bytes);   // mode 0600
// writeAtomically writes a temporary file beside the target and renames it over the target, so
// a reader sees the old or the new contents, never a torn file. Both are thread-safe.
class File {
public:
    static std::optional<std::string> read(const std::filesystem::path& path);
    // Creates missing parent folders; the mode is set on the file itself, whatever the umask.
    static bool writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);
};

} // namespace core
