/*
 * Builds each lesson download. The request gains a Referer naming the live host, the record name
 * is cut from the target path, the partial file goes to the video store's temps folder, and a
 * finished file is judged by its length.
 */
#include "app/Classes/Courses/LMDownloadOperation.h"

#include "app/Classes/Settings/LMSettings.h"
#include "app/Classes/Courses/LMFileManager.h"
#include "platform/net/Url.h"

std::shared_ptr<LMDownloadOperation> LMDownloadOperation::create(net::HttpRequest request, std::filesystem::path targetPath, bool shouldResume)
{
    // The constructor is protected, so make_shared cannot reach it. The request gets its header
    // before the base operation is built around it.
    return std::shared_ptr<LMDownloadOperation>(new LMDownloadOperation(withReferer(std::move(request)), std::move(targetPath), shouldResume));
}

net::HttpRequest LMDownloadOperation::withReferer(net::HttpRequest request)
{
    // The live host's root: scheme "http", its host name, no path and no trailing "/".
    if (const auto live = net::parseURL(LMSettings::shared().text("liveRoot")))
        request.headers.set("Referer", "http://" + live->host);
    return request;
}

LMDownloadOperation::LMDownloadOperation(net::HttpRequest request, std::filesystem::path targetPath, bool shouldResume)
    : net::DownloadOperation(std::move(request), targetPath, shouldResume)
{
    // targetPath is handed to the base unmoved, so it can still be read here. Splitting on '/'
    // turns "Mp4Files/a.mp4" into "a.mp4" and leaves a bare "a.mp4" as it is.
    const std::string path = targetPath.string();
    const auto slash = path.rfind('/');
    m_fileName = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::filesystem::path LMDownloadOperation::temporaryPath() const
{
    if (auto temp = LMFileManager::sharedInstance()->mp4TempPathForName(m_fileName))
        return *temp;
    // A name the store refuses keeps its partial file beside its target.
    return net::DownloadOperation::temporaryPath();
}

bool LMDownloadOperation::hasWholeFile() const
{
    std::error_code ec;
    // A missing or unreadable target sets ec and counts as not whole. With 1000 bytes announced, a
    // 1000-byte file is whole and a 999-byte one is not.
    const auto length = std::filesystem::file_size(targetPath(), ec);
    const int64_t announced = totalBytes.get();
    return !ec && (announced <= 0 || int64_t(length) == announced);
}
