#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/core/Clock.h"

namespace lmdemo {

// Small text helpers of the demo's pages and records: local dates as the site writes them, HTML
// escaping and placeholders.

inline tm localTm(core::Seconds at)
{
    const time_t t = static_cast<time_t>(at);
    tm local{};
    localtime_r(&t, &local);
    return local;
}

// "HH:MM" of minutes after midnight.
inline std::string clockText(int minutes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60 % 100, minutes % 60);
    return text;
}

// "M月d日" of a moment, in the machine's time zone.
inline std::string dayText(core::Seconds at)
{
    const tm local = localTm(at);
    char text[32];
    std::snprintf(text, sizeof text, "%d月%d日", local.tm_mon + 1, local.tm_mday);
    return text;
}

// "M月d日 HH:mm" of a moment, in the machine's time zone.
inline std::string dayClockText(core::Seconds at)
{
    const tm local = localTm(at);
    return dayText(at) + " " + clockText(local.tm_hour * 60 + local.tm_min);
}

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

// Replaces every "<opening><argument>}" (opening such as "{next:") by fill(argument); what a fill
// returns is not looked at again.
template <typename Fill>
void replaceEach(std::string& text, const std::string& opening, Fill fill)
{
    for (size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at)) {
        const size_t end = text.find('}', at);
        if (end == std::string::npos)
            break;
        const std::string value = fill(text.substr(at + opening.size(), end - at - opening.size()));
        text.replace(at, end + 1 - at, value);
        at += value.size();
    }
}

// A link to a course's detail, where one signs up.
inline std::string detailLink(const std::string& courseId, const std::string& title)
{
    return "<a href=\"lm://courseDetail?courseId=" + htmlEscaped(courseId) + "\">" + htmlEscaped(title) + "</a>";
}

} // namespace lmdemo
