#pragma once

#include <optional>
#include <string>
#include <string_view>

// Bytes to and from hexadecimal text, as the account server writes keys and reads cipher text.
namespace Hex {

// Two lower-case hexadecimal digits per byte.
std::string hexString(std::string_view bytes);
// nullopt for text of odd length; otherwise reads pairs of 0-9 and a-f and stops at the first
// pair holding any other character.
std::optional<std::string> dataFromHexString(std::string_view text);

} // namespace Hex
