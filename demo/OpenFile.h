#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace lmdemo {

// A file open for one request, read at offsets as its body is sent; closed with its last reader.
class OpenFile {
public:
    // Null when the file cannot be read.
    static std::shared_ptr<const OpenFile> open(const std::filesystem::path& path);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    size_t size() const { return m_size; }
    // Exactly n bytes from offset, or false (the file shrank or cannot be read).
    bool read(size_t offset, size_t n, std::string& into) const;

private:
    OpenFile(int fd, size_t size) : m_fd(fd), m_size(size) {}
    int m_fd;
    size_t m_size;
};

} // namespace lmdemo
