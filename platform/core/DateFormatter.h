#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Clock.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class SimpleDateFormat;
U_NAMESPACE_END

namespace core {

// Dates to and from text with Unicode date patterns ("yyyy-MM-dd HH:mm", "MM月dd日 EEEE").
//   DateFormatter f("yyyy-MM-dd");
//   f.stringFromDate(core::now());            // in the device time zone and locale
// Parsing is strict: the whole text must match the pattern. A formatter without its own time
// zone or locale follows the process defaults, which tests set and a ProcessState reset returns
// to the host's. One formatter may be shared between threads.
class DateFormatter {
public:
    DateFormatter();
    explicit DateFormatter(std::string pattern);
    ~DateFormatter();

    void setDateFormat(std::string pattern);
    std::string dateFormat() const;
    // An ICU zone id ("Asia/Shanghai", "UTC", "GMT+08:00"); empty follows the default.
    void setTimeZone(std::string zone);
    // An ICU locale id ("zh_CN", "en_US_POSIX"); empty follows the default.
    void setLocale(std::string locale);

    std::string stringFromDate(Seconds date) const;
    std::optional<Seconds> dateFromString(std::string_view text) const;

    static void setDefaultTimeZone(std::string zone);
    static std::string defaultTimeZone();
    static void setDefaultLocale(std::string locale);
    static std::string defaultLocale();

private:
    icu::SimpleDateFormat* formatLocked() const;

    mutable std::mutex m_mutex;
    std::string m_pattern;
    std::string m_zone;
    std::string m_locale;
    // The built formatter and the settings it was built with.
    mutable std::unique_ptr<icu::SimpleDateFormat> m_format;
    mutable std::string m_builtFor;
};

} // namespace core
