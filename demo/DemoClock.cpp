#include "demo/DemoClock.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/core/DateFormatter.h"

namespace lmdemo {

namespace {

// One formatter per pattern: building one is dear, and each follows the default zone by itself.
const core::DateFormatter& formatter(const std::string& pattern)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<core::DateFormatter>> formatters;
    std::lock_guard lock(mutex);
    auto& made = formatters[pattern];
    if (!made) {
        made = std::make_unique<core::DateFormatter>(pattern);
        // Digits as the records write them, whatever the language.
        made->setLocale("en_US_POSIX");
    }
    return *made;
}

std::optional<core::Seconds> parsed(const std::string& text, const std::string& pattern)
{
    return formatter(pattern).dateFromString(text);
}

} // namespace

std::string localText(core::Seconds at, const std::string& pattern)
{
    return formatter(pattern).stringFromDate(at);
}

int minuteOfDay(core::Seconds at)
{
    int hours = 0, minutes = 0;
    if (std::sscanf(localText(at, "HH:mm").c_str(), "%d:%d", &hours, &minutes) != 2)
        return 0;
    return hours * 60 + minutes;
}

core::Seconds localMoment(core::Seconds start, int day, int minutes)
{
    // Noon of the day asked for: a day of 23 or 25 hours cannot move it to another date.
    const core::Seconds midnight = parsed(localText(start, "yyyy-MM-dd"), "yyyy-MM-dd").value_or(start - minuteOfDay(start) * 60);
    const std::string date = localText(midnight + day * 86400.0 + 12 * 3600, "yyyy-MM-dd");
    for (int late = 0; late <= 60; late += 60)
        if (auto at = parsed(date + " " + clockText(minutes + late), "yyyy-MM-dd HH:mm"))
            return *at;
    return midnight + day * 86400.0 + minutes * 60;
}

std::string clockText(int minutes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60 % 100, minutes % 60);
    return text;
}

} // namespace lmdemo
