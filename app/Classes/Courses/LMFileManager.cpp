/*
 * Computes every path of the video store from Application Support on each call. The folders are
 * created when the shared instance is first made, and the video folder is tagged so backups skip
 * it. A record name reaches a path only through the name check, and URL lookups first flatten the
 * URL into such a name.
 */
#include "app/Classes/Courses/LMFileManager.h"

#include "platform/core/File.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVideoFolder = "Mp4Files";
constexpr const char* kTempFolder = "temps";
constexpr const char* kBackupTag = "CACHEDIR.TAG";
// The longest name most Linux file systems take for one entry.
constexpr size_t kMaxNameBytes = 255;

// The result of the write is dropped: an untagged folder still works and is only included in
// backups. The tag is readable by anyone (0644).
void markExcludedFromBackup(const fs::path& folder)
{
    // The fixed signature is what backup tools look for; the rest is for people.
    (void)core::File::writeAtomically(folder / kBackupTag,
                                      "Signature: 8a477f597d28d172789f06886806bc55\n"
                                      "# Downloaded lesson videos: they can be downloaded again, so backups leave them out.\n",
                                      0644);
}

} // namespace

std::shared_ptr<LMFileManager> LMFileManager::sharedInstance()
{
    return core::ProcessLocal<core::LazyShared<LMFileManager>>::get().get([] {
        // The folders exist before any path is handed out.
        initMp4Files();
        return std::make_shared<LMFileManager>();
    });
}

void LMFileManager::initMp4Files()
{
    // One error code serves every step and is never read. A failed step only leaves a folder
    // missing, and the later steps still try theirs.
    std::error_code ec;
    const fs::path support = core::Paths::applicationSupport();
    if (!fs::exists(support, ec))
        fs::create_directories(support, ec);
    const fs::path videos = support / kVideoFolder;
    // The tag is written only when the folder is newly created, so a tag removed later is not
    // restored.
    if (!fs::exists(videos, ec)) {
        fs::create_directories(videos, ec);
        markExcludedFromBackup(videos);
    }
    const fs::path temps = videos / kTempFolder;
    if (!fs::exists(temps, ec)) {
        fs::create_directories(temps, ec);
        markExcludedFromBackup(videos);
    }
}

bool LMFileManager::isSafeFileName(std::string_view name)
{
    // The length is counted in bytes, so a name of 100 three-byte characters (300 bytes) is
    // refused.
    return !name.empty() && name.size() <= kMaxNameBytes && name != "." && name != ".." && name != kTempFolder &&
           name != kBackupTag && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

fs::path LMFileManager::mp4FileDirectory() const
{
    return core::Paths::applicationSupport() / kVideoFolder;
}

fs::path LMFileManager::mp4TempDirectory() const
{
    return mp4FileDirectory() / kTempFolder;
}

std::optional<fs::path> LMFileManager::mp4FilePathForName(std::string_view name) const
{
    if (!isSafeFileName(name))
        return std::nullopt;
    return mp4FileDirectory() / name;
}

std::optional<fs::path> LMFileManager::mp4TempPathForName(std::string_view name) const
{
    if (!isSafeFileName(name))
        return std::nullopt;
    return mp4TempDirectory() / name;
}

std::string LMFileManager::fileNameForURL(const std::string& url)
{
    std::string name = url;
    for (char& c : name)
        if (c == '.' || c == ':' || c == '/')
            c = '_';
    return name;
}

std::optional<fs::path> LMFileManager::mp4FilePathForURL(const std::string& url) const
{
    return mp4FilePathForName(fileNameForURL(url));
}

bool LMFileManager::removeFileForURL(const std::string& url) const
{
    const auto path = mp4FilePathForURL(url);
    std::error_code ec;
    // Only a regular file is removed. An unsafe name, a missing file or a folder of that name
    // answers false without touching anything.
    return path && fs::is_regular_file(*path, ec) && fs::remove(*path, ec);
}

bool LMFileManager::mp4FileExistForURL(const std::string& url) const
{
    const auto path = mp4FilePathForURL(url);
    std::error_code ec;
    // Any entry counts, a folder of that name included, and an error while asking counts as
    // absent.
    return path && fs::exists(*path, ec);
}

int64_t LMFileManager::getTotalSpace() const
{
    std::error_code ec;
    const auto info = fs::space(core::Paths::documents(), ec);
    return ec ? 0 : int64_t(info.capacity);
}

int64_t LMFileManager::getFreeSpace() const
{
    std::error_code ec;
    const auto info = fs::space(core::Paths::documents(), ec);
    return ec ? 0 : int64_t(info.free);
}
