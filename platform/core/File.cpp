/*
 * read returns the whole file or nullopt. writeAtomically writes to a unique temporary file, sets
 * its mode, syncs and closes it, then renames it over the target.
 */
#include "platform/core/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace core {

std::optional<std::string> File::read(const std::filesystem::path& path)
{
    std::error_code ec;
    // Directories and missing paths give nullopt, while an empty file gives "".
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return std::move(out).str();
}

bool File::writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    std::error_code ec;
    // Errors are ignored here; mkstemp fails afterwards if the folder is still missing.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::string temp = path.string() + ".XXXXXX";
    // mkstemp fills in the XXXXXX in place, so temp holds the real name for rename and unlink.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin.
        ok = n > 0;
        if (ok)
            done += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close runs even after a failure, so the descriptor is never leaked.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace core
