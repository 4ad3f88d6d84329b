/*
 * Wraps an ICU pattern compiled once in the constructor. Each search opens the UTF-8 input as a
 * UText and a fresh matcher over it, so no matcher is shared between calls. find drives findAll,
 * firstMatch and contains, matches checks the whole text, and replace goes through UTF-16 strings
 * instead. Every matcher carries kTimeLimit, and a failure, including running out of time, ends
 * the call with what it has.
 */
#include "platform/core/Regex.h"

#include <climits>
#include <cstdint>

#include <unicode/regex.h>
#include <unicode/utext.h>

namespace core {

namespace {

// Bounds a runaway match on hostile text; the unit is roughly milliseconds of matching.
constexpr int32_t kTimeLimit = 5000;

using UTextHandle = std::unique_ptr<UText, decltype(&utext_close)>;

UTextHandle openUtf8(std::string_view text, UErrorCode& status)
{
    // The UText reads the UTF-8 bytes in place, so the offsets ICU reports are byte offsets, and
    // text must outlive the handle.
    return UTextHandle(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), utext_close);
}

std::unique_ptr<icu::RegexMatcher> matcherOn(const icu::RegexPattern& pattern, UText* input, UErrorCode& status)
{
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
    // A status that already failed while opening the text also lands here, so the caller gets no
    // matcher.
    if (U_FAILURE(status))
        return nullptr;
    // The matcher only points at input; in find and matches, input is declared before matcher and
    // so is destroyed after it.
    matcher->reset(input);
    matcher->setTimeLimit(kTimeLimit, status);
    return matcher;
}

} // namespace

Regex::Regex(std::string_view pattern, unsigned options)
{
    uint32_t flags = 0;
    if (options & CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & DotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & AnchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    auto text = openUtf8(pattern, status);
    m_pattern.reset(icu::RegexPattern::compile(text.get(), flags, error, status));
    // A pattern that does not compile leaves m_pattern empty, which every method treats as
    // matching nothing.
    if (U_FAILURE(status))
        m_pattern.reset();
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::vector<Regex::Match> Regex::find(std::string_view text, size_t limit) const
{
    std::vector<Match> found;
    if (!m_pattern)
        return found;
    UErrorCode status = U_ZERO_ERROR;
    auto input = openUtf8(text, status);
    auto matcher = matcherOn(*m_pattern, input.get(), status);
    // Stops at limit, when no match is left, or on a failure such as the time limit, keeping the
    // matches found so far.
    while (matcher && found.size() < limit && matcher->find(status) && U_SUCCESS(status)) {
        Match match;
        match.start = static_cast<size_t>(matcher->start64(status));
        match.end = static_cast<size_t>(matcher->end64(status));
        for (int32_t g = 0; g <= matcher->groupCount(); ++g) {
            const int64_t start = matcher->start64(g, status);
            const int64_t end = matcher->end64(g, status);
            // A group that took no part reports start -1 and becomes an empty string; each group
            // is copied out of text.
            match.groups.emplace_back(start < 0 || U_FAILURE(status) ? std::string_view() : text.substr(size_t(start), size_t(end - start)));
        }
        found.push_back(std::move(match));
    }
    return found;
}

std::vector<Regex::Match> Regex::findAll(std::string_view text) const { return find(text, SIZE_MAX); }

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const
{
    auto found = find(text, 1);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

bool Regex::contains(std::string_view text) const { return firstMatch(text).has_value(); }

bool Regex::matches(std::string_view text) const
{
    if (!m_pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    auto input = openUtf8(text, status);
    auto matcher = matcherOn(*m_pattern, input.get(), status);
    return matcher && matcher->matches(status) && U_SUCCESS(status);
}

std::string Regex::replace(std::string_view text, std::string_view replacement) const
{
    // ICU's StringPiece takes an int32 length, so longer input returns the text unchanged, as an
    // invalid pattern or any failure below does.
    if (!m_pattern || text.size() > INT32_MAX || replacement.size() > INT32_MAX)
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const auto input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    if (U_FAILURE(status))
        return std::string(text);
    matcher->setTimeLimit(kTimeLimit, status);
    const auto replaced = matcher->replaceAll(icu::UnicodeString::fromUTF8(icu::StringPiece(replacement.data(), static_cast<int32_t>(replacement.size()))), status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string out;
    return replaced.toUTF8String(out);
}

} // namespace core
