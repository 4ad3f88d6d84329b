#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Json.h"

namespace core {

// Archives a tree of plain values (maps, arrays, texts, integers, reals, booleans, bytes as JSON
// binary) as an XML property list, and reads one back from bytes another app may have written.
//   auto bytes = KeyedArchive::archive({{"key", "value"}});
//   auto root = KeyedArchive::unarchive(bytes);   // nullopt for anything else
// Reading refuses, as a whole, anything over the limits, any other kind of value (dates, object
// references) and the binary format, whose shared references could expand far beyond its size.
// Stateless; safe from any thread.
class KeyedArchive {
public:
    struct Limits {
        size_t maxBytes = 48u << 20;
        int maxDepth = 16;
        size_t maxValues = 100000;
    };

    static std::string archive(const Json& root);
    static std::optional<Json> unarchive(std::string_view bytes, const Limits& limits);
    static std::optional<Json> unarchive(std::string_view bytes) { return unarchive(bytes, Limits{}); }
};

} // namespace core
