/*
 * Formats and parses dates with ICU's SimpleDateFormat, using a process-wide default zone and
 * locale wherever the instance leaves its own empty. Every call takes the instance mutex. The ICU
 * formatter is built lazily and rebuilt when the pattern, effective zone or effective locale has
 * changed, so changed defaults reach existing formatters at their next call. Times are seconds
 * here and milliseconds in ICU.
 */
#include "platform/core/DateFormatter.h"

#include <cmath>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/core/Locked.h"
#include "platform/core/ProcessState.h"

namespace core {

namespace {

std::string hostZone()
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    std::string id;
    if (zone) {
        icu::UnicodeString uid;
        zone->getID(uid).toUTF8String(id);
    }
    // Falls back to UTC when ICU detects no host zone or it has no id.
    return id.empty() ? "UTC" : id;
}

struct Defaults {
    std::string zone = hostZone();
    std::string locale = icu::Locale::getDefault().getName();
};

Locked<Defaults>& defaults()
{
    return ProcessLocal<Locked<Defaults>>::get();
}

} // namespace

DateFormatter::DateFormatter() = default;
DateFormatter::DateFormatter(std::string pattern) : m_pattern(std::move(pattern)) {}
DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateFormat(std::string pattern)
{
    std::lock_guard g(m_mutex);
    m_pattern = std::move(pattern);
}

std::string DateFormatter::dateFormat() const
{
    std::lock_guard g(m_mutex);
    return m_pattern;
}

void DateFormatter::setTimeZone(std::string zone)
{
    std::lock_guard g(m_mutex);
    m_zone = std::move(zone);
}

void DateFormatter::setLocale(std::string locale)
{
    std::lock_guard g(m_mutex);
    m_locale = std::move(locale);
}

icu::SimpleDateFormat* DateFormatter::formatLocked() const
{
    const std::string zone = m_zone.empty() ? defaultTimeZone() : m_zone;
    const std::string locale = m_locale.empty() ? defaultLocale() : m_locale;
    // The three inputs are joined into one key; a change in any of them makes it differ from
    // m_builtFor and forces a rebuild.
    const std::string key = m_pattern + '\n' + zone + '\n' + locale;
    if (m_format && key == m_builtFor)
        return m_format.get();
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(m_pattern),
                                                          icu::Locale::createCanonical(locale.c_str()), status);
    // A pattern ICU rejects drops the cached formatter, so this call answers nothing and the next
    // one tries again.
    if (U_FAILURE(status)) {
        m_format.reset();
        return nullptr;
    }
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    // Strict parsing: out-of-range fields such as a 32nd day are rejected rather than rolled over.
    format->setLenient(false);
    m_format = std::move(format);
    m_builtFor = key;
    return m_format.get();
}

std::string DateFormatter::stringFromDate(Seconds date) const
{
    if (!std::isfinite(date))
        return {};
    std::lock_guard g(m_mutex);
    auto* format = formatLocked();
    if (!format)
        return {};
    icu::UnicodeString out;
    // ICU's UDate is milliseconds since the epoch: 1.5 s becomes 1500.0.
    format->format(static_cast<UDate>(date * 1000.0), out);
    std::string text;
    return out.toUTF8String(text);
}

std::optional<Seconds> DateFormatter::dateFromString(std::string_view text) const
{
    if (text.size() > 4096)
        return std::nullopt;
    std::lock_guard g(m_mutex);
    auto* format = formatLocked();
    if (!format)
        return std::nullopt;
    const auto input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition pos(0);
    const UDate date = format->parse(input, pos);
    // The whole text must be consumed: "10:30x" against "HH:mm" parses but leaves the x, so it
    // fails.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length())
        return std::nullopt;
    return date / 1000.0;
}

void DateFormatter::setDefaultTimeZone(std::string zone)
{
    defaults().with([&](Defaults& d) { d.zone = std::move(zone); });
}

std::string DateFormatter::defaultTimeZone()
{
    return defaults().with([](Defaults& d) { return d.zone; });
}

void DateFormatter::setDefaultLocale(std::string locale)
{
    defaults().with([&](Defaults& d) { d.locale = std::move(locale); });
}

std::string DateFormatter::defaultLocale()
{
    return defaults().with([](Defaults& d) { return d.locale; });
}

} // namespace core
