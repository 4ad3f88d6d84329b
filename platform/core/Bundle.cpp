/*
 * Finds the app's resource files under a root chosen by setting, environment or build default. It
 * tries the direct path first, then looks the file name up in a lazily built index of the whole
 * tree. One mutex guards the root, the index and the cached Info.plist. Setting the root or a
 * reset drops both caches, so the next lookup rebuilds them.
 */
#include "platform/core/Bundle.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/core/File.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"
#include "platform/core/PropertyList.h"

#ifndef LM_CORE_RESOURCES_DIR
#define LM_CORE_RESOURCES_DIR "app/resources"
#endif

namespace core {

namespace {
std::filesystem::path defaultRoot()
{
    if (const char* env = std::getenv("LM_RESOURCES"); env && *env)
        return env;
    return LM_CORE_RESOURCES_DIR;
}
} // namespace

Bundle& Bundle::main()
{
    return ProcessLocal<Bundle>::get();
}

Bundle::Bundle() = default;

void Bundle::reset()
{
    std::lock_guard g(m_mutex);
    m_root.reset();
    resetLocked();
}

void Bundle::resetLocked()
{
    m_index.reset();
    m_info.reset();
}

std::filesystem::path Bundle::resourcePath() const
{
    std::lock_guard g(m_mutex);
    return m_root ? *m_root : defaultRoot();
}

void Bundle::setResourcePath(const std::filesystem::path& root)
{
    std::lock_guard g(m_mutex);
    m_root = root;
    resetLocked();
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view type) const
{
    std::string file(name);
    // A type with or without its dot gives the same name: ("icon", "png") and ("icon", ".png")
    // both become icon.png.
    if (!type.empty())
        file += (type.front() == '.' ? "" : ".") + std::string(type);
    const auto root = resourcePath();
    const auto direct = Paths::inside(root, file);
    if (!direct)
        return std::nullopt;
    std::error_code ec;
    if (std::filesystem::is_regular_file(*direct, ec))
        return direct;
    // A name with a directory part is looked for only at that exact place, never in the index,
    // which is keyed by file name alone.
    if (file.find('/') != std::string::npos)
        return std::nullopt;

    // Taken only after resourcePath() has released the same mutex, since std::mutex is not
    // recursive.
    std::lock_guard g(m_mutex);
    if (!m_index) {
        // The first file of a name in path order wins, so the answer never depends on the disk.
        std::vector<std::filesystem::path> files;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec))
                files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        m_index.emplace();
        for (const auto& path : files)
            m_index->emplace(path.filename().string(), path);
    }
    auto it = m_index->find(file);
    if (it == m_index->end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> Bundle::contentsOfResource(std::string_view name, std::string_view type) const
{
    auto path = pathForResource(name, type);
    return path ? File::read(*path) : std::nullopt;
}

std::optional<Json> Bundle::propertyList(std::string_view name, std::string_view type) const
{
    auto path = pathForResource(name, type);
    return path ? PropertyList::read(*path) : std::nullopt;
}

Json Bundle::infoDictionary() const
{
    const auto path = resourcePath() / "Info.plist";
    std::lock_guard g(m_mutex);
    if (!m_info)
        m_info = asDict(PropertyList::read(path).value_or(Json::object()));
    return *m_info;
}

Json Bundle::infoValue(std::string_view key) const
{
    return at(infoDictionary(), key);
}

std::string Bundle::bundleIdentifier() const
{
    const std::string id = asText(infoValue("CFBundleIdentifier"));
    return id.empty() ? "com.lmcourse.iphone" : id;
}

} // namespace core
