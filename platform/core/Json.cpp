/*
 * Reads loosely typed JSON reply values as text, integers, reals and booleans without throwing,
 * and parses and prints JSON text. The as* functions switch on the value's type and hand strings
 * to the plain-text readers (checkedLeadingInteger, leadingDecimal, textBool) and numbers to
 * checkedInteger range checks. When a value has the wrong type or a member is missing, lookups
 * return references to function-local statics: a shared null, an empty object or an empty array.
 * That way a caller never holds a reference to a temporary. parseJson scans the text for nesting
 * depth before nlohmann's non-throwing parser sees it.
 */
#include "platform/core/Json.h"

#include "platform/core/CheckedInteger.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace core {

namespace {

// A function-local static is built on first use, so the returned reference stays valid after the
// call.
const Json& nullJson()
{
    static const Json null;
    return null;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Skips leading blanks and one sign; answers whether the sign was a minus.
bool skipBlanksAndSign(std::string_view& text)
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    // At most one sign is consumed, so in "+-5" the remaining '-' later stops the digit scan and
    // nothing is read.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    text.remove_prefix(i);
    return negative;
}

// Deeper nesting than any real document is refused before parsing, so hostile input cannot
// exhaust the stack of the parser or of the value's destructor.
constexpr int kMaxJsonDepth = 512;

// Counts brackets only outside string literals, so "[\"[[\"]" has depth 1. Only openings are
// checked against the limit; closers just lower the count.
bool nestingWithinLimit(std::string_view text)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The escaped flag swallows exactly one character after a backslash, so in "\\\"" the
            // quote is skipped but in "\\\\\"" it ends the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

} // namespace

// Reads optional blanks, one sign and then the run of decimal digits, ignoring whatever follows,
// so " -12ab" gives -12. Returns nullopt when no digit follows or when the value leaves the int64
// range.
std::optional<int64_t> checkedLeadingInteger(std::string_view text)
{
    const bool negative = skipBlanksAndSign(text);
    // Accumulate as a negative number so INT64_MIN fits.
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    int64_t acc = 0;
    size_t digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        const int digit = c - '0';
        // Checks for overflow before multiplying, using division that truncates toward zero. Take
        // acc = -922337203685477580: with digit 8 the bound is (min+8)/10, which equals acc, so
        // the result is exactly min. With digit 9 the bound is -922337203685477579, and acc is
        // below it, so the call refuses.
        if (acc < (min + digit) / 10)
            return std::nullopt;
        acc = acc * 10 - digit;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (negative)
        return acc;
    // "9223372036854775808" accumulates to min, but that has no positive counterpart.
    if (acc == min)
        return std::nullopt;
    return -acc;
}

int64_t leadingInteger(std::string_view text)
{
    // No digits and overflow both collapse to 0.
    return checkedLeadingInteger(text).value_or(0);
}

double leadingDecimal(std::string_view text)
{
    const bool negative = skipBlanksAndSign(text);
    // Only plain decimals: no "inf", "nan" or hex forms, and no second sign.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
        return 0;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // An out-of-range text such as "1e999" reports an error and reads as 0. Characters after the
    // number are ignored, since end is not checked.
    if (ec != std::errc())
        return 0;
    // The sign is stripped first and applied here, so "-.5" reads ".5" and returns -0.5.
    return negative ? -value : value;
}

bool textBool(std::string_view text)
{
    skipBlanksAndSign(text);
    // Leading zeros are skipped, so "007" is true, while "000", "" and "0x" are false.
    size_t i = 0;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i == text.size())
        return false;
    const char c = text[i];
    return c == 'y' || c == 'Y' || c == 't' || c == 'T' || (c >= '1' && c <= '9');
}

std::string numberText(double number)
{
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, number);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string asText(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return value.get_ref<const std::string&>();
    case Json::value_t::number_integer:
        return std::to_string(value.get<int64_t>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<uint64_t>());
    case Json::value_t::number_float:
        return numberText(value.get<double>());
    case Json::value_t::boolean:
        // true prints as "1", the same as the number 1.
        return value.get<bool>() ? "1" : "0";
    default:
        return {};
    }
}

int64_t asInt64(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return leadingInteger(value.get_ref<const std::string&>());
    case Json::value_t::number_integer:
        return value.get<int64_t>();
    case Json::value_t::number_unsigned:
        // An unsigned value above INT64_MAX, or a float that checkedInteger cannot fit, reads as
        // 0.
        return checkedInteger<int64_t>(value.get<uint64_t>()).value_or(0);
    case Json::value_t::number_float:
        return checkedInteger<int64_t>(value.get<double>()).value_or(0);
    case Json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    default:
        return 0;
    }
}

int asInt(const Json& value)
{
    // A number beyond 64 bits and one beyond 32 alike read as 0.
    switch (value.type()) {
    case Json::value_t::string:
        // Strings narrow from the int64 reading, so "3000000000" gives 0 rather than a wrapped
        // value.
        return checkedInteger<int>(checkedLeadingInteger(value.get_ref<const std::string&>()).value_or(0)).value_or(0);
    case Json::value_t::number_unsigned:
        return checkedInteger<int>(value.get<uint64_t>()).value_or(0);
    case Json::value_t::number_float:
        return checkedInteger<int>(value.get<double>()).value_or(0);
    default:
        // Integers, booleans and non-scalars go through asInt64 and are then narrowed to int.
        return checkedInteger<int>(asInt64(value)).value_or(0);
    }
}

double asDouble(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return leadingDecimal(value.get_ref<const std::string&>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // get<double> converts integers, so magnitudes above 2^53 may round.
        return value.get<double>();
    case Json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    default:
        return 0;
    }
}

bool asBool(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return textBool(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // Every number kind is compared as a double, so -0.0 reads false.
        return value.get<double>() != 0;
    default:
        return false;
    }
}

const Json& asDict(const Json& value)
{
    static const Json empty = Json::object();
    return value.is_object() ? value : empty;
}

const Json& asArray(const Json& value)
{
    static const Json empty = Json::array();
    return value.is_array() ? value : empty;
}

const Json& at(const Json& value, std::string_view key)
{
    if (!value.is_object())
        return nullJson();
    auto it = value.find(key);
    return it == value.end() ? nullJson() : *it;
}

const Json& at(const Json& value, size_t index)
{
    // Bounds are checked here because the const operator[] does not check them.
    if (!value.is_array() || index >= value.size())
        return nullJson();
    return value[index];
}

std::optional<Json> parseJson(std::string_view text)
{
    // The depth prescan runs first, so the parser's recursion and the value's destruction never go
    // deeper than kMaxJsonDepth.
    if (!nestingWithinLimit(text))
        return std::nullopt;
    // With exceptions off and no callback, a syntax error yields a discarded value instead of
    // throwing.
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

std::string toJsonText(const Json& value)
{
    // An indent of -1 gives a single compact line. ensure_ascii false keeps non-ASCII as raw
    // UTF-8, and replace substitutes U+FFFD for invalid bytes.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace core
