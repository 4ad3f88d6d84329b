#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <plist/plist.h>

#include "platform/core/JsonFwd.h"

namespace core {

// Property lists (XML or binary) to and from core::Json, on libplist.
//   auto map = PropertyList::read(Bundle::main().pathForResource("URLMap", "plist").value());
// In JSON a date is its seconds since 1970 (a real number) and data is a JSON binary value;
// the XML form keeps dates to whole seconds.
// JSON nulls have no plist form and are left out of dictionaries and arrays.
// Stateless; safe from any thread.
class PropertyList {
public:
    enum class Format { Xml, Binary };
    using Node = std::unique_ptr<void, void (*)(plist_t)>;

    static std::optional<Json> parse(std::string_view bytes);
    static std::optional<Json> read(const std::filesystem::path& path);
    static std::string serialize(const Json& value, Format format = Format::Xml);

    // The libplist side, for stores that keep plist nodes (dates stay dates).
    static Node parseNode(std::string_view bytes);
    static std::string serializeNode(plist_t node, Format format);
    static Node node(const Json& value);
    static Node dateNode(double secondsSince1970);
    static Json toJson(plist_t node);
    static std::optional<double> dateValue(plist_t node);
};

} // namespace core
