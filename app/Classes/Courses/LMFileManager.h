#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The video file store: the folder of downloaded lesson files ("Mp4Files" under Application
// Support) and its "temps" folder of partial downloads. It holds no state; every path is computed
// anew. Lesson files are addressed by record name, which comes from the server: a name that is not
// one plain file name ("", ".", "..", anything with "/" or NUL, longer than a file name may be, or
// one of the store's own entries) gets no path, so nothing is written or removed outside the folder.
//   auto path = LMFileManager::sharedInstance()->mp4FilePathForName(record->name);
// Thread-safe.
//
// The folder is kept out of backups: Linux has no per-file backup flag, so the folder carries a
// CACHEDIR.TAG, the marker that tar, borg, restic and other backup tools skip folders by.
class LMFileManager {
public:
    static std::shared_ptr<LMFileManager> sharedInstance();
    // Creates the folders that are missing and marks the video folder; errors are ignored (a missing
    // folder shows up later as a failed download). The shared instance runs it when it is made.
    static void initMp4Files();

    static bool isSafeFileName(std::string_view name);

    std::filesystem::path mp4FileDirectory() const;
    std::filesystem::path mp4TempDirectory() const;
    // The file of that name in the video folder, and its partial download; nullopt for an unsafe name.
    std::optional<std::filesystem::path> mp4FilePathForName(std::string_view name) const;
    std::optional<std::filesystem::path> mp4TempPathForName(std::string_view name) const;

    // The URL with every ".", ":" and "/" made "_".
    static std::string fileNameForURL(const std::string& url);
    std::optional<std::filesystem::path> mp4FilePathForURL(const std::string& url) const;
    bool removeFileForURL(const std::string& url) const;
    bool mp4FileExistForURL(const std::string& url) const;

    // Bytes of the file system that holds Documents; 0 when it cannot be asked.
    int64_t getTotalSpace() const;
    int64_t getFreeSpace() const;
};
