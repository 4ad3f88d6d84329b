/*
 * Chooses one root folder per process and builds the app's standard subfolders under it. The root
 * comes from LM_HOME, else $HOME/.lmcourse, else /tmp/.lmcourse. Folders newly made there are set
 * to owner-only access. The choice lives in process-local locked state, fixed by the first home()
 * call or by setHome. inside() resolves a given name under a base only when the result stays
 * strictly below that base.
 */
#include "platform/core/Paths.h"

#include <cstdlib>

#include "platform/core/Locked.h"
#include "platform/core/ProcessState.h"

namespace core {

namespace {

struct Home {
    std::optional<std::filesystem::path> root; // once chosen
};

Locked<Home>& homeState()
{
    return ProcessLocal<Locked<Home>>::get();
}

std::filesystem::path defaultRoot()
{
    // An empty LM_HOME counts as unset.
    if (const char* env = std::getenv("LM_HOME"); env && *env)
        return env;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".lmcourse";
}

std::filesystem::path folder(const std::filesystem::path& relative)
{
    const auto root = Paths::home();
    const auto path = root / relative;
    std::error_code ec;
    // create_directories returns true only when it created something. Permissions are then set on
    // each level from the leaf up to, but not including, the root.
    if (std::filesystem::create_directories(path, ec)) {
        // Folders made along the way are private too.
        for (auto p = path; p != root && p.has_relative_path(); p = p.parent_path())
            std::filesystem::permissions(p, std::filesystem::perms::owner_all, ec);
    }
    return path;
}

} // namespace

std::filesystem::path Paths::home()
{
    return homeState().with([](Home& home) {
        // The first call picks the root and creates it under the lock, so concurrent callers agree
        // on it.
        if (!home.root) {
            home.root = defaultRoot();
            std::error_code ec;
            if (std::filesystem::create_directories(*home.root, ec))
                std::filesystem::permissions(*home.root, std::filesystem::perms::owner_all, ec);
        }
        return *home.root;
    });
}

void Paths::setHome(const std::filesystem::path& root)
{
    homeState().with([&](Home& home) {
        home.root = root;
        std::error_code ec;
        std::filesystem::create_directories(root, ec);
    });
}

std::filesystem::path Paths::documents() { return folder("Documents"); }
std::filesystem::path Paths::library() { return folder("Library"); }
std::filesystem::path Paths::applicationSupport() { return folder("Library/Application Support"); }
std::filesystem::path Paths::caches() { return folder("Library/Caches"); }
std::filesystem::path Paths::preferences() { return folder("Library/Preferences"); }
std::filesystem::path Paths::tmp() { return folder("tmp"); }

std::optional<std::filesystem::path> Paths::inside(const std::filesystem::path& base, std::string_view name)
{
    const std::filesystem::path relative(name);
    // Refuses names that are empty, absolute or contain a NUL.
    if (name.empty() || relative.is_absolute() || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    // Tracks depth below the base over the normalized parts, and any dip below zero means the name
    // escapes. Examples: "a/../../b" normalizes to "../b" and is refused; "a/.." normalizes to "."
    // and reaches depth 0, so it is refused because it names the base itself.
    int depth = 0;
    for (const auto& part : relative.lexically_normal()) {
        if (part == "..")
            --depth;
        else if (part != "." && !part.empty())
            ++depth;
        if (depth < 0)
            return std::nullopt;
    }
    if (depth == 0)
        return std::nullopt;
    return base / relative.lexically_normal();
}

} // namespace core
