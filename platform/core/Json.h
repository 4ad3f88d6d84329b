#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace core {

// JSON from the network: member order and number-versus-text survive a round trip.
using Json = nlohmann::ordered_json;

// Lenient readers of reply values. They never throw; a value of the wrong type answers as the
// nearest sensible thing, the way the client's replies have always been read:
//   null            -> "", 0, false, empty dictionary, empty array
//   number          -> as text, its shortest decimal form ("12", "3.5", "1e+20"; 3.0 gives "3")
//   bool            -> as text "1" or "0" (a boxed BOOL prints so), as number 1 or 0
//   text            -> as number, its leading integer ("12abc" gives 12, "abc" gives 0);
//                      asDouble reads a leading decimal; asBool is true for a text starting
//                      (after blanks, a sign and zeros) with one of y Y t T 1-9
//   array/dictionary-> "", 0, false
// A number, or a text's, that is not finite or does not fit the type asked for reads as 0.
std::string asText(const Json& value);
int asInt(const Json& value);
int64_t asInt64(const Json& value);
double asDouble(const Json& value);
bool asBool(const Json& value);
// The value itself when it has the type, else a shared empty one.
const Json& asDict(const Json& value);
const Json& asArray(const Json& value);
// Member or element lookup: a shared null when missing or when value has the wrong type.
const Json& at(const Json& value, std::string_view key);
const Json& at(const Json& value, size_t index);

// Parses JSON text; nullopt on any syntax error and on nesting deeper than 512 levels.
std::optional<Json> parseJson(std::string_view text);
// Compact JSON text; invalid UTF-8 inside texts is replaced, never thrown.
std::string toJsonText(const Json& value);

// The same leniency for plain texts and numbers, shared with core::Value.
int64_t leadingInteger(std::string_view text);
double leadingDecimal(std::string_view text);
bool textBool(std::string_view text);
std::string numberText(double number);

} // namespace core
