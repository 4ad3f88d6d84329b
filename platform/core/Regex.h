#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace core {

// Regular expressions in ICU's syntax (the one the client's patterns are written in), over
// UTF-8 text. Positions are byte offsets into the UTF-8 text.
//   Regex phone("^1[0-9]{10}$");
//   if (phone.matches(text)) ...
//   Regex("(\\d+)-(\\d+)").replace("1-2", "$2-$1");   // "2-1"
// An invalid pattern makes an invalid Regex that matches nothing. Immutable, so one Regex may
// be used from several threads at once.
class Regex {
public:
    enum Option : unsigned {
        None = 0,
        CaseInsensitive = 1,
        DotMatchesLineSeparators = 2,
        AnchorsMatchLines = 4,
    };

    struct Match {
        size_t start = 0;
        size_t end = 0;
        // groups[0] is the whole match; a group that took no part is empty.
        std::vector<std::string> groups;
    };

    explicit Regex(std::string_view pattern, unsigned options = None);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    bool isValid() const { return m_pattern != nullptr; }
    // Whether the whole text matches.
    bool matches(std::string_view text) const;
    // Whether any part of the text matches.
    bool contains(std::string_view text) const;
    std::vector<Match> findAll(std::string_view text) const;
    std::optional<Match> firstMatch(std::string_view text) const;
    // Every match replaced by the template, in which $1 names a group and \$ is a dollar sign.
    std::string replace(std::string_view text, std::string_view replacement) const;

private:
    std::vector<Match> find(std::string_view text, size_t limit) const;

    std::unique_ptr<icu::RegexPattern> m_pattern;
};

} // namespace core
