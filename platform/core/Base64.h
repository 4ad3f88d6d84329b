#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

// Base64 with the standard alphabet and padding, on one line.
//   Base64::encode("abc") == "YWJj"
// decode() is strict: any character outside the alphabet (line breaks included) or a wrong
// length gives nullopt. Stateless; safe from any thread.
class Base64 {
public:
    static std::string encode(std::string_view bytes);
    static std::optional<std::string> decode(std::string_view text);
};

} // namespace core
