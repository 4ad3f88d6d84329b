#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace core {

// One process per home: two clients on one home would each keep their own copy of what the home
// holds and overwrite each other's changes. An flock on a file in the home, held while this object
// lives, with the holder's pid written in it so a refusal can name the holder. The lock belongs
// to the open file, so it ends with the process however the process ends: a file left by a killed
// process blocks nothing, and a second HomeLock on the same home refuses even in the same process.
//   HomeLock lock(Paths::home());
//   if (!lock.acquire()) fprintf(stderr, "in use by pid %d\n", int(lock.holder()));
// One thread at a time. Destroying it releases the lock; the file stays.
class HomeLock {
public:
    static constexpr const char* kFileName = "lmcourse.lock";

    explicit HomeLock(std::filesystem::path home);
    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

    // True once this object holds the lock. On refusal nothing in the home is changed, and
    // holder() names the process holding it (0 when it has not written its pid yet), or error()
    // says why the lock file cannot be used.
    bool acquire();
    pid_t holder() const { return m_holder; }
    const std::string& error() const { return m_error; }
    std::filesystem::path file() const { return m_home / kFileName; }

private:
    std::filesystem::path m_home;
    int m_fd = -1;
    pid_t m_holder = 0;
    std::string m_error;
};

} // namespace core
