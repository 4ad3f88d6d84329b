#include "platform/core/HomeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace core {

namespace {

// The pid a holder wrote: digits, a line at most.
pid_t readPid(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    pid_t pid = 0;
    if (n <= 0 || std::from_chars(text, text + n, pid).ec != std::errc() || pid < 0)
        return 0;
    return pid;
}

} // namespace

HomeLock::HomeLock(std::filesystem::path home)
    : m_home(std::move(home))
{
}

HomeLock::~HomeLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool HomeLock::acquire()
{
    if (m_fd >= 0)
        return true;
    m_holder = 0;
    m_error.clear();
    // No O_TRUNC: a refused start leaves the holder's file as it was.
    const int fd = ::open(file().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = std::strerror(errno);
        return false;
    }
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno == EWOULDBLOCK)
            m_holder = readPid(fd);
        else
            m_error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Held even when the pid cannot be written: a refusal then names none, which says less but
    // stays true.
    [[maybe_unused]] const bool named = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) == ssize_t(pid.size());
    m_fd = fd;
    return true;
}

} // namespace core
