/*
 * Opens a regular file once, records its size from fstat and reads byte ranges with pread. Because
 * pread keeps no shared file position, readers of one OpenFile need no lock.
 */
#include "demo/OpenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lmdemo {

std::shared_ptr<const OpenFile> OpenFile::open(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    // Directories, devices and pipes are refused, and their descriptor is closed.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<const OpenFile>(new OpenFile(fd, size_t(st.st_size)));
}

OpenFile::~OpenFile()
{
    ::close(m_fd);
}

bool OpenFile::read(size_t offset, size_t n, std::string& into) const
{
    into.resize(n);
    for (size_t done = 0; done < n;) {
        const ssize_t got = ::pread(m_fd, into.data() + done, n - done, off_t(offset + done));
        // Zero means end of file came before n bytes.
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

} // namespace lmdemo
