#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/net/Url.h"

namespace lmdemo {

// Small text helpers of the demo's pages and records: HTML escaping, placeholders and links.

inline std::string htmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

inline void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The text with its placeholders filled in one pass: "{name}" and "{name:argument}" become
// fill(name, argument) (the argument "" for the first form); one that fill does not know (nullopt)
// stays as written, as does any other brace. What a fill returns is never read again, so a
// record's text that holds a placeholder shows it as written. Linear in the text.
template <typename Fill>
std::string filled(const std::string& text, Fill fill)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find('{', at);
        if (open == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, open - at);
        const size_t close = text.find_first_of("{}", open + 1);
        if (close == std::string::npos || text[close] == '{') {
            out += '{';
            at = open + 1;
            continue;
        }
        const std::string inside = text.substr(open + 1, close - open - 1);
        const size_t colon = inside.find(':');
        const std::optional<std::string> value =
            fill(inside.substr(0, colon), colon == std::string::npos ? std::string() : inside.substr(colon + 1));
        out += value ? *value : text.substr(open, close + 1 - open);
        at = close + 1;
    }
    return out;
}

// The text with each "{name}" that values holds filled in one pass.
inline std::string filledWith(const std::string& text, const std::map<std::string, std::string>& values)
{
    return filled(text, [&](const std::string& name, const std::string& argument) -> std::optional<std::string> {
        auto it = values.find(name);
        return it != values.end() && argument.empty() ? std::optional(it->second) : std::nullopt;
    });
}

// A link to a course's detail, where one signs up; the id escaped for the query and the page.
inline std::string detailLink(const std::string& courseId, const std::string& title)
{
    return "<a href=\"lm://courseDetail?courseId=" + htmlEscaped(net::percentEncode(courseId)) + "\">" + htmlEscaped(title) + "</a>";
}

// The address of a teacher's page on the course site, escaped for the page.
inline std::string teacherAddress(const std::string& teacherId)
{
    return htmlEscaped("http://course.example.test/teacher/" + net::percentEncode(teacherId));
}

} // namespace lmdemo
