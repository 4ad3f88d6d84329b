// Reads every #include of ours under the checked source folders and fails on one whose edge, from
// the including file's folder to the included file's folder, the rules table does not allow.
//   check-includes RULES ROOT DIR...
// A quoted include is always ours; an angle-bracket one is when its first folder is a folder at
// ROOT (<platform/core/RunLoop.h>, never <vector> or <gtest/gtest.h>), since ROOT is on the
// include path and either form reaches the same file.
// The table has one line per folder: "folder: allowed folders", "#" starts a comment. A file
// belongs to the longest folder of the table that holds it (a line may name a single file); a
// file under no folder of the table is itself an error, so a new folder has to be placed on
// purpose. Includes inside one folder are always allowed. "x/*" in an allowed list names every
// folder of the table under x/. No two folders may allow each other: an arrow goes one way.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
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

    // Two folders that may include each other are one folder in two places.
    for (const auto& [folder, targets] : rules->allowed)
        for (const auto& [other, otherTargets] : rules->allowed)
            if (folder < other && allows(*rules, folder, other) && allows(*rules, other, folder)) {
                std::cerr << argv[1] << ": " << folder << " and " << other << " allow each other\n";
                ++failures;
            }

    const fs::path root = argv[2];
    const std::regex include(R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re");
    int files = 0;
    for (int i = 3; i < argc; ++i) {
        std::vector<fs::path> sources;
        for (const auto& entry : fs::recursive_directory_iterator(root / argv[i]))
            if (entry.is_regular_file() && (entry.path().extension() == ".h" || entry.path().extension() == ".cpp"))
                sources.push_back(entry.path());
        std::sort(sources.begin(), sources.end());
        for (const auto& source : sources) {
            ++files;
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
                const std::string included = match[2];
                if (angled) {
                    const auto slash = included.find('/');
                    if (slash == std::string::npos || !fs::is_directory(root / included.substr(0, slash)))
                        continue;
                }
                const std::string shown = angled ? "<" + included + ">" : "\"" + included + "\"";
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
    }
    if (failures) {
        std::cerr << failures << " fault(s) against " << argv[1] << "\n";
        return 1;
    }
    std::cout << files << " files follow " << argv[1] << "\n";
    return 0;
}
