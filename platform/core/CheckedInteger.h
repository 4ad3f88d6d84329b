#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace core {

// The one conversion of a number from outside (a reply, a header, a link, a stored row) to an
// integer: truncated toward zero when it is finite and fits T, else nullopt, for the caller's
// fallback. A hostile 1e300 or NaN never reaches a cast, and nothing saturates or wraps.
//   const int64_t expires = core::checkedInteger<int64_t>(record->expireTime).value_or(0);
// Pure; any thread.
template <class T, class F>
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>) && std::is_floating_point_v<F>
std::optional<T> checkedInteger(F value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(double(value));
    // Both ends are powers of two, exact in a double: [-2^digits, 2^digits) or [0, 2^digits).
    const double end = std::ldexp(1.0, std::numeric_limits<T>::digits);
    const double start = std::is_signed_v<T> ? -end : 0.0;
    if (whole < start || whole >= end)
        return std::nullopt;
    return static_cast<T>(whole);
}

// The same for a whole number held in another integer type.
template <class T, class I>
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>) && std::is_integral_v<I> && (!std::is_same_v<I, bool>)
std::optional<T> checkedInteger(I value)
{
    if (!std::in_range<T>(value))
        return std::nullopt;
    return static_cast<T>(value);
}

// The leading integer of a text after blanks and one sign ("12abc" is 12), as the lenient readers
// take one; nullopt when it has no digits or does not fit 64 bits.
std::optional<int64_t> checkedLeadingInteger(std::string_view text);

} // namespace core
