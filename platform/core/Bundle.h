#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/Json.h"

namespace core {

// The app's read-only resources (route maps, settings, images, Info.plist) under one root:
// setResourcePath(), else $LM_RESOURCES, else the source tree's app/resources.
//   auto version = asText(Bundle::main().infoValue("CFBundleShortVersionString"));
//   auto map = Bundle::main().propertyList("URLMap");
// Resources are found by file name anywhere under the root, as a built app has them flat.
// Thread-safe. A ProcessState reset drops the set root and everything cached.
class Bundle {
public:
    static Bundle& main();

    std::filesystem::path resourcePath() const;
    void setResourcePath(const std::filesystem::path& root);

    // name may carry its extension when type is empty. Names that climb out of the root are
    // never found.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type = {}) const;
    std::optional<std::string> contentsOfResource(std::string_view name, std::string_view type = {}) const;
    std::optional<Json> propertyList(std::string_view name, std::string_view type = "plist") const;

    Json infoDictionary() const;
    // A null JSON value when the key is missing.
    Json infoValue(std::string_view key) const;
    std::string bundleIdentifier() const;

private:
    friend struct ProcessAccess;
    Bundle();
    void reset();
    void resetLocked();

    mutable std::mutex m_mutex;
    std::optional<std::filesystem::path> m_root;
    mutable std::optional<std::unordered_map<std::string, std::filesystem::path>> m_index;
    mutable std::optional<Json> m_info;
};

} // namespace core
