#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// gzip streams on zlib.
//   auto packed = Gzip::compress(body);
//   auto body2 = Gzip::decompress(*packed);
// decompress() also reads zlib streams, and refuses (nullopt) damaged or truncated input and
// output beyond maxSize, so a hostile reply cannot fill memory. Stateless; thread-safe.
class Gzip {
public:
    static std::string compress(std::string_view data, int level = -1);
    static std::optional<std::string> decompress(std::string_view data, size_t maxSize = size_t(256) << 20);
};

} // namespace core
