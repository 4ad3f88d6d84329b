#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace core {

// The app's folders, all under one home root: $LM_HOME when set, else ~/.lmcourse.
//   auto db = Paths::documents() / "LMDB.sqlite";
// Each folder is created (mode 0700) when first asked for. Thread-safe. The root is read again
// after a ProcessState reset, which also drops a root set with setHome().
class Paths {
public:
    static std::filesystem::path home();
    static void setHome(const std::filesystem::path& root);

    static std::filesystem::path documents();
    static std::filesystem::path library();
    static std::filesystem::path applicationSupport();
    static std::filesystem::path caches();
    static std::filesystem::path preferences();
    static std::filesystem::path tmp();

    // base / name for a name from outside (a record name, a file name in a reply), or nullopt
    // when the name is empty, absolute, or would climb out of base.
    static std::optional<std::filesystem::path> inside(const std::filesystem::path& base, std::string_view name);
};

} // namespace core
