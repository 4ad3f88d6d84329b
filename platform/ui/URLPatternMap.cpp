/*
 * Splits patterns and addresses into a lowercased scheme and the non-empty components after "://"
 * (host first, then path), and matches them component by component. add turns each "(name)"
 * component into a parameter and keeps "*" apart as the fallback. match checks every pattern with
 * the same scheme and component count, and keeps the one with the most literal components. On a
 * tie the earlier pattern stays, because only a strictly larger count replaces the best. The
 * winner's parameter components give the selectors, and the address's components at those places
 * give the arguments.
 */
#include "platform/ui/URLPatternMap.h"

#include <algorithm>

namespace ui {

bool URLPatternMap::split(const std::string& url, std::string& scheme, std::vector<std::string>& parts)
{
    const auto sep = url.find("://");
    // A string with no "://", or with nothing before it, does not split. add then drops that
    // pattern silently, and match falls back to "*".
    if (sep == std::string::npos || sep == 0)
        return false;
    scheme = url.substr(0, sep);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string rest = url.substr(sep + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    parts.clear();
    size_t start = 0;
    while (start <= rest.size()) {
        const auto slash = rest.find('/', start);
        const auto part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Empty components are skipped, so "a//b/" gives {"a", "b"}, the same as "a/b".
        if (!part.empty())
            parts.push_back(part);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

void URLPatternMap::add(const std::string& pattern, const std::string& className, Mode mode)
{
    if (pattern == "*") {
        m_fallback = className;
        m_fallbackMode = mode;
        return;
    }
    Pattern p{pattern, {}, {}, className, mode};
    std::vector<std::string> parts;
    if (!split(pattern, p.scheme, parts))
        return;
    for (auto& part : parts) {
        // A component needs at least one character between the brackets to be a parameter. "()"
        // stays a literal, and "(lesson:)" becomes the parameter "lesson:".
        const bool param = part.size() > 2 && part.front() == '(' && part.back() == ')';
        p.parts.push_back({param ? part.substr(1, part.size() - 2) : part, param});
    }
    m_patterns.push_back(std::move(p));
}

std::optional<URLPatternMap::Match> URLPatternMap::match(const std::string& url) const
{
    std::string scheme;
    std::vector<std::string> parts;
    const Pattern* best = nullptr;
    int bestLiterals = -1;
    if (split(url, scheme, parts)) {
        for (const auto& p : m_patterns) {
            // Component counts must be equal: no pattern matches a longer or shorter address.
            if (p.scheme != scheme || p.parts.size() != parts.size())
                continue;
            int literals = 0;
            bool ok = true;
            for (size_t i = 0; i < parts.size() && ok; ++i) {
                if (p.parts[i].parameter)
                    continue;
                // The loop stops at the first literal that differs, and parameters match any text.
                ok = p.parts[i].text == parts[i];
                ++literals;
            }
            if (ok && literals > bestLiterals) {
                best = &p;
                bestLiterals = literals;
            }
        }
    }
    if (!best) {
        if (m_fallback.empty())
            return std::nullopt;
        // The fallback result reports the pattern "*" and carries no selectors or arguments. It is
        // also used when the address itself does not split.
        return Match{m_fallback, m_fallbackMode, "*", {}, {}};
    }
    Match m{best->className, best->mode, best->text, {}, {}};
    for (size_t i = 0; i < parts.size(); ++i) {
        if (best->parts[i].parameter) {
            m.selectors.push_back(best->parts[i].text);
            m.arguments.push_back(parts[i]);
        }
    }
    return m;
}

} // namespace ui
