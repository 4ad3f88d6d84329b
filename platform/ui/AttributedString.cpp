/*
 * Stores a text with a sorted list of runs, each a start offset and a shared, immutable attribute
 * map, and answers attribute queries by binary search over those starts. Every edit first calls
 * splitAt so that run boundaries fall exactly on the edited range. It then replaces, rewrites or
 * removes whole runs, and mergeEmpty afterwards drops runs left with no characters. Runs created
 * by a split, a substring or a copy share their map pointer until an edit gives them a new one.
 */
#include "platform/ui/AttributedString.h"

#include <algorithm>

namespace ui {

namespace {
// The empty map handed out for indices past the end; being static, the returned reference stays
// valid after the call.
const Attributes& noAttributes()
{
    static const Attributes none;
    return none;
}

std::shared_ptr<const Attributes> shared(Attributes attrs)
{
    return std::make_shared<const Attributes>(std::move(attrs));
}
} // namespace

AttributedString::AttributedString(std::string text, Attributes attrs) : m_text(std::move(text))
{
    // Empty text keeps no runs, matching the rule that runs exist only when there are characters.
    if (!m_text.empty())
        m_runs.push_back({0, shared(std::move(attrs))});
}

AttributedString AttributedString::fromRuns(std::string text, std::vector<std::pair<size_t, Attributes>> runs)
{
    AttributedString out;
    out.m_text = std::move(text);
    // One extra slot for the empty leading run that may be inserted.
    out.m_runs.reserve(runs.size() + 1);
    for (auto& [start, attrs] : runs) {
        // Runs starting at or past the end, or not strictly after the previous kept start, are
        // dropped; for "abcdef" with (2,A),(2,B),(1,C),(9,D) only (2,A) survives, preceded by an
        // empty run at 0.
        if (start >= out.m_text.size() || (!out.m_runs.empty() && start <= out.m_runs.back().start))
            continue;
        if (out.m_runs.empty() && start > 0)
            out.m_runs.push_back({0, shared({})});
        out.m_runs.push_back({start, shared(std::move(attrs))});
    }
    if (out.m_runs.empty() && !out.m_text.empty())
        out.m_runs.push_back({0, shared({})});
    return out;
}

Range AttributedString::clamp(Range r) const
{
    // Location is capped at the length and length at what remains: with length 5, {3,10} becomes
    // {3,2} and {8,1} becomes {5,0}.
    const size_t loc = std::min(r.location, length());
    return {loc, std::min(r.length, length() - loc)};
}

size_t AttributedString::runIndexAt(size_t index) const
{
    // upper_bound finds the first run starting after index, so the one before it contains index;
    // this needs at least one run, which callers ensure by passing only indices inside a non-empty
    // text.
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), index, [](size_t i, const Run& r) { return i < r.start; });
    return size_t(it - m_runs.begin()) - 1;
}

const Attributes& AttributedString::attributesAt(size_t index, Range* effective) const
{
    if (index >= length()) {
        if (effective)
            *effective = {index, 0};
        return noAttributes();
    }
    const size_t i = runIndexAt(index);
    if (effective) {
        // The run ends where the next begins, or at the text end: starts 0,4,9 with length 12 give
        // index 5 the range {4,5}.
        const size_t end = i + 1 < m_runs.size() ? m_runs[i + 1].start : length();
        *effective = {m_runs[i].start, end - m_runs[i].start};
    }
    return *m_runs[i].attrs;
}

bool AttributedString::hasAttribute(const std::string& key, size_t index) const
{
    return index < length() && attributesAt(index).count(key) > 0;
}

size_t AttributedString::splitAt(size_t index)
{
    // Past the end, the run count serves as a one-past position, so it works as an end bound in
    // erase loops.
    if (index >= length())
        return m_runs.size();
    const size_t i = runIndexAt(index);
    if (m_runs[i].start == index)
        return i;
    // The new run shares the split run's map, so splitting starts 0,4 at 2 gives 0,2,4 with both
    // halves pointing at one map.
    m_runs.insert(m_runs.begin() + long(i) + 1, Run{index, m_runs[i].attrs});
    return i + 1;
}

void AttributedString::mergeEmpty()
{
    // Runs that became empty (same start as the next) are dropped.
    for (size_t i = 0; i + 1 < m_runs.size();) {
        if (m_runs[i].start == m_runs[i + 1].start)
            m_runs.erase(m_runs.begin() + long(i));
        else
            ++i;
    }
    // A last run starting at or after the end has no characters, as after deleting the tail.
    if (!m_runs.empty() && m_runs.back().start >= length())
        m_runs.pop_back();
}

std::pair<size_t, size_t> AttributedString::runsCovering(Range range)
{
    range = clamp(range);
    if (range.length == 0)
        return {0, 0};
    // The start is split before the end so that the end's position already counts any run inserted
    // by the first split; reversed, first would be off by one.
    const size_t first = splitAt(range.location);
    return {first, splitAt(range.end())};
}

void AttributedString::setAttributes(const Attributes& attrs, Range range)
{
    const auto [first, last] = runsCovering(range);
    if (first == last)
        return;
    // The covered runs collapse into one run; equal neighbours on either side are not merged with
    // it.
    m_runs[first].attrs = shared(attrs);
    m_runs.erase(m_runs.begin() + long(first) + 1, m_runs.begin() + long(last));
}

void AttributedString::addAttribute(const std::string& key, std::any value, Range range)
{
    addAttributes(Attributes{{key, std::move(value)}}, range);
}

void AttributedString::addAttributes(const Attributes& attrs, Range range)
{
    const auto [first, last] = runsCovering(range);
    // Runs that shared their attributes share the changed ones too.
    std::shared_ptr<const Attributes> from, to;
    for (size_t i = first; i < last; ++i) {
        if (m_runs[i].attrs != from) {
            from = m_runs[i].attrs;
            Attributes changed = *from;
            for (const auto& [k, v] : attrs)
                changed[k] = v;
            to = shared(std::move(changed));
        }
        m_runs[i].attrs = to;
    }
}

void AttributedString::removeAttribute(const std::string& key, Range range)
{
    const auto [first, last] = runsCovering(range);
    std::shared_ptr<const Attributes> from, to;
    for (size_t i = first; i < last; ++i) {
        if (!m_runs[i].attrs->count(key))
            continue;
        // Runs without the key keep their own map; consecutive runs sharing one map get a single
        // new copy.
        if (m_runs[i].attrs != from) {
            from = m_runs[i].attrs;
            Attributes changed = *from;
            changed.erase(key);
            to = shared(std::move(changed));
        }
        m_runs[i].attrs = to;
    }
}

void AttributedString::replaceCharacters(Range range, const std::string& text)
{
    range = clamp(range);
    AttributedString piece;
    piece.m_text = text;
    if (!text.empty())
        piece.m_runs.push_back({0, empty() ? shared({}) : m_runs[runIndexAt(range.location > 0 ? range.location - 1 : 0)].attrs});
    replaceCharacters(range, piece);
}

void AttributedString::replaceCharacters(Range range, const AttributedString& text)
{
    range = clamp(range);
    // Cut out the range, then splice the new runs in, shifting the ones after.
    const size_t first = splitAt(range.location);
    // Replacing {0,5} of "hello world" (runs 0:A, 6:B) with "hi" (0:C) splits to 0A,5A,6B, erases
    // 0A, shifts to 2A,3B, and inserts 0C, giving 0C,2A,3B over "hi world".
    const size_t last = splitAt(range.end());
    m_runs.erase(m_runs.begin() + long(first), m_runs.begin() + long(last));
    const long delta = long(text.length()) - long(range.length);
    for (size_t i = first; i < m_runs.size(); ++i)
        m_runs[i].start = size_t(long(m_runs[i].start) + delta);
    std::vector<Run> inserted = text.m_runs;
    for (auto& r : inserted)
        r.start += range.location;
    m_runs.insert(m_runs.begin() + long(first), inserted.begin(), inserted.end());
    m_text.replace(range.location, range.length, text.m_text);
    mergeEmpty();
}

AttributedString AttributedString::substring(Range range) const
{
    range = clamp(range);
    AttributedString out;
    out.m_text = m_text.substr(range.location, range.length);
    if (range.length == 0)
        return out;
    // Starts at the run holding the range start and clips it to offset 0 in the result; the runs
    // share their maps with this text.
    for (size_t i = runIndexAt(range.location); i < m_runs.size() && m_runs[i].start < range.end(); ++i)
        out.m_runs.push_back({std::max(m_runs[i].start, range.location) - range.location, m_runs[i].attrs});
    return out;
}

void AttributedString::enumerateAttributes(Range range, const std::function<void(const Attributes&, Range)>& fn) const
{
    range = clamp(range);
    size_t at = range.location;
    while (at < range.end()) {
        Range eff;
        const Attributes& a = attributesAt(at, &eff);
        // Each call covers one run clipped to the range, so neighbouring runs with equal but
        // separate maps still give separate calls; an empty range gives none.
        const size_t end = std::min(eff.end(), range.end());
        fn(a, {at, end - at});
        at = end;
    }
}

void AttributedString::enumerateAttribute(const std::string& key, Range range,
                                          const std::function<void(const std::any*, Range)>& fn) const
{
    enumerateAttributes(range, [&](const Attributes& a, Range r) {
        auto it = a.find(key);
        // The pointer points into the run's map and stays valid only while this text is left
        // unchanged.
        fn(it == a.end() ? nullptr : &it->second, r);
    });
}

} // namespace ui
