// Reads every #include of ours under the checked source folders and fails on one whose edge, from
// the including file's folder to the included file's folder, the rules table does not allow.
//   check-includes RULES ROOT DIR...
// Includes are read as paths, so "a/../b/X.h" is b/X.h. A quoted include is always ours; an
// angle-bracket one is when its first folder is a folder at ROOT (<platform/core/RunLoop.h>, never
// <vector> or <gtest/gtest.h>), since ROOT is the one folder of ours on the include path. An
// include that names a checked file by the end of its path (<frame/AppDelegate.h> for
// app/frame/AppDelegate.h) is an error in either form: it only builds with another folder on the
// include path, which would let it pass unchecked.
// The table has one line per folder: "folder: allowed folders", "#" starts a comment. A file
// belongs to the longest folder of the table that holds it (a line may name a single file); a
// file under no folder of the table is itself an error, so a new folder has to be placed on
// purpose. Includes inside one folder are always allowed. "x/*" in an allowed list names every
// folder of the table under x/. The arrows of the table form no cycle: two folders that may
// reach each other, directly or through others, are one folder in several places.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rules {
    std::map<std::string, std::vector<std::string>> allowed; // folder -> allowed folders or "x/*"
};

std::string trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

std::optional<Rules> readRules(const fs::path& file)
{
    std::ifstream in(file);
    if (!in) {
        std::cerr << file.string() << ": cannot be read\n";
        return std::nullopt;
    }
    Rules rules;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            std::cerr << file.string() << ":" << number << ": expected \"folder: allowed folders\"\n";
            return std::nullopt;
        }
        const std::string folder = trim(line.substr(0, colon));
        if (rules.allowed.count(folder)) {
            std::cerr << file.string() << ":" << number << ": " << folder << " is listed twice\n";
            return std::nullopt;
        }
        auto& targets = rules.allowed[folder];
        std::istringstream words(line.substr(colon + 1));
        for (std::string word; words >> word;)
            targets.push_back(word);
    }
    return rules;
}

bool under(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The longest folder of the table holding the path (or the path itself, where the table lists a
// single file); "" when none does.
std::string folderOf(const Rules& rules, const std::string& path)
{
    std::string best;
    for (const auto& [folder, targets] : rules.allowed)
        if ((path == folder || under(path, folder)) && folder.size() > best.size())
            best = folder;
    return best;
}

bool allows(const Rules& rules, const std::string& from, const std::string& to)
{
    for (const auto& target : rules.allowed.at(from)) {
        if (target == to)
            return true;
        if (target.size() > 2 && target.ends_with("/*") && under(to, target.substr(0, target.size() - 2)))
            return true;
    }
    return false;
}

// Every cycle of the table's arrows, one per group of folders that reach each other: the
// shortest way round from the group's first folder, as "a -> b -> a".
std::vector<std::string> cycles(const Rules& rules)
{
    std::vector<std::string> folders;
    for (const auto& [folder, targets] : rules.allowed)
        folders.push_back(folder);
    auto next = [&](const std::string& from) {
        std::vector<std::string> to;
        for (const auto& folder : folders)
            if (folder != from && allows(rules, from, folder))
                to.push_back(folder);
        return to;
    };
    // The folders a folder reaches by one or more arrows.
    std::map<std::string, std::set<std::string>> reach;
    for (const auto& start : folders) {
        std::vector<std::string> pending{start};
        auto& seen = reach[start];
        while (!pending.empty()) {
            const std::string at = pending.back();
            pending.pop_back();
            for (const auto& to : next(at))
                if (seen.insert(to).second)
                    pending.push_back(to);
        }
    }
    std::vector<std::string> found;
    std::set<std::string> placed;
    for (const auto& start : folders) {
        if (placed.count(start) || !reach[start].count(start))
            continue;
        for (const auto& other : folders)
            if (reach[start].count(other) && reach[other].count(start))
                placed.insert(other);
        // Breadth first from start back to it, so the way shown is a shortest one.
        std::map<std::string, std::string> cameFrom;
        std::vector<std::string> layer{start};
        while (!layer.empty() && !cameFrom.count(start)) {
            std::vector<std::string> following;
            for (const auto& at : layer)
                for (const auto& to : next(at))
                    if (!cameFrom.count(to)) {
                        cameFrom[to] = at;
                        following.push_back(to);
                    }
            layer = std::move(following);
        }
        std::vector<std::string> way{start};
        for (std::string at = cameFrom.at(start); at != start; at = cameFrom.at(at))
            way.push_back(at);
        way.push_back(start);
        std::string text;
        for (auto it = way.rbegin(); it != way.rend(); ++it)
            text += (text.empty() ? "" : " -> ") + *it;
        found.push_back(text);
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: check-includes RULES ROOT DIR...\n";
        return 2;
    }
    const auto rules = readRules(argv[1]);
    if (!rules)
        return 2;
    // Every folder an allowed list names must be in the table, so a misspelling cannot pass.
    int failures = 0;
    for (const auto& [folder, targets] : rules->allowed)
        for (const auto& target : targets)
            if (!target.ends_with("/*") && !rules->allowed.count(target)) {
                std::cerr << argv[1] << ": " << folder << " allows " << target << ", which the table does not list\n";
                ++failures;
            }

    for (const auto& cycle : cycles(*rules)) {
        std::cerr << argv[1] << ": " << cycle << " is a cycle\n";
        ++failures;
    }

    const fs::path root = argv[2];
    std::vector<fs::path> sources;
    for (int i = 3; i < argc; ++i) {
        const auto first = sources.size();
        for (const auto& entry : fs::recursive_directory_iterator(root / argv[i]))
            if (entry.is_regular_file() && (entry.path().extension() == ".h" || entry.path().extension() == ".cpp"))
                sources.push_back(entry.path());
        std::sort(sources.begin() + static_cast<std::ptrdiff_t>(first), sources.end());
    }
    // Each checked file by every end of its path: "frame/AppDelegate.h" names app/frame/AppDelegate.h.
    std::map<std::string, std::string> byEnd;
    for (const auto& source : sources) {
        const std::string path = fs::relative(source, root).generic_string();
        for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            byEnd.emplace(path.substr(slash + 1), path);
    }

    const std::regex include(R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re");
    for (const auto& source : sources) {
        const std::string path = fs::relative(source, root).generic_string();
        const std::string from = folderOf(*rules, path);
        if (from.empty()) {
            std::cerr << path << ": in no folder of the table\n";
            ++failures;
            continue;
        }
        std::ifstream in(source);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::smatch match;
            if (!std::regex_search(line, match, include))
                continue;
            const bool angled = match[1] == "<";
            const std::string written = match[2];
            const std::string shown = angled ? "<" + written + ">" : "\"" + written + "\"";
            const std::string included = fs::path(written).lexically_normal().generic_string();
            const auto slash = included.find('/');
            const std::string top = slash == std::string::npos ? "" : included.substr(0, slash);
            if (top.empty() || top == ".." || !fs::is_directory(root / top)) {
                // Not from the root: a file of ours reached through another folder, or not ours.
                std::string file;
                const fs::path beside = (source.parent_path() / written).lexically_normal();
                if (!angled && fs::is_regular_file(beside))
                    file = fs::relative(beside, root).generic_string();
                else if (const auto found = byEnd.find(included); found != byEnd.end())
                    file = found->second;
                if (!file.empty()) {
                    std::cerr << path << ":" << number << ": includes " << shown << ": write it from the root, as "
                              << (angled ? "<" + file + ">" : "\"" + file + "\"") << "\n";
                    ++failures;
                    continue;
                }
                if (angled)
                    continue;
            }
            const std::string to = folderOf(*rules, included);
            if (to == from)
                continue;
            if (to.empty() || !allows(*rules, from, to)) {
                std::cerr << path << ":" << number << ": includes " << shown << ": " << from << " -> "
                          << (to.empty() ? "a folder not in the table" : to) << " is not allowed\n";
                ++failures;
            }
        }
    }
    if (failures) {
        std::cerr << failures << " fault(s) against " << argv[1] << "\n";
        return 1;
    }
    std::cout << sources.size() << " files follow " << argv[1] << "\n";
    return 0;
}
