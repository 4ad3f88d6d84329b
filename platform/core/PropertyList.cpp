/*
 * Converts property lists between bytes and core::Json through libplist, screening input first so
 * libplist never sees something it would abort on. Bytes go through parseNode (a NUL screen, then
 * plist_from_memory) and then toJsonAt, which walks the tree depth first. JSON goes through
 * fromJsonAt and then serializeNode. Both walks stop at kMaxDepth and drop any child that converts
 * to nothing, so a bad leaf vanishes instead of failing the whole tree.
 */
#include "platform/core/PropertyList.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/core/File.h"
#include "platform/core/Json.h"

namespace core {

namespace {

// Seconds from 1970 to the property-list epoch, 2001-01-01.
constexpr double kPlistEpoch = 978307200;
// Our own files are shallow; a deeper tree is damaged or hostile.
constexpr int kMaxDepth = 256;

// Hands a raw libplist tree to a Node that frees it with plist_free; a null tree gives an empty
// Node, whose deleter never runs.
PropertyList::Node adopt(plist_t p) { return PropertyList::Node(p, plist_free); }

// Reads width bytes starting at at as one unsigned number, most significant first: bytes 01 02
// with width 2 give 258. The caller keeps at + width inside bytes and width at most 8.
uint64_t bigEndian(std::string_view bytes, size_t at, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// libplist aborts when asked for a text or key that holds a NUL. XML cannot carry one, but a
// binary list can (its texts have a length); our own writer never makes one, so a list with one is
// damaged. Reads the object table as the format lays it out; false for anything out of bounds.
// Objects of a well-formed list do not overlap, so scanning more than the whole list is refused.
bool binaryTextsFreeOfNul(std::string_view bytes)
{
    constexpr size_t kTrailer = 32;
    // A binary list is at least the 8 bytes before its first object plus its 32-byte trailer, so
    // anything shorter cannot be read.
    if (bytes.size() < 8 + kTrailer)
        return false;
    const size_t trailer = bytes.size() - kTrailer;
    const size_t offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const uint64_t count = bigEndian(bytes, trailer + 8, 8);
    const uint64_t table = bigEndian(bytes, trailer + 24, 8);
    // The table must sit between the first object and the trailer, and count entries of offsetSize
    // bytes must fit before the trailer; dividing instead of multiplying keeps a huge count from
    // overflowing.
    if (offsetSize < 1 || offsetSize > 8 || table < 8 || table > trailer || count > (trailer - table) / offsetSize)
        return false;
    size_t budget = bytes.size();
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = bigEndian(bytes, size_t(table + i * offsetSize), offsetSize);
        // Every object must start after the first 8 bytes and before the offset table.
        if (at < 8 || at >= table)
            return false;
        const unsigned marker = static_cast<unsigned char>(bytes[at]);
        const unsigned kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6) // ASCII and UTF-16 texts
            continue;
        uint64_t length = marker & 0xF;
        size_t start = at + 1;
        // When the low four bits are all set, the length does not fit in the marker: it follows as
        // an integer object whose low bits give its width as a power of two, so 0x11 means a
        // 2-byte length.
        if (length == 0xF) {
            if (start >= table)
                return false;
            const unsigned intMarker = static_cast<unsigned char>(bytes[start]);
            const size_t width = size_t(1) << (intMarker & 0xF);
            if (intMarker >> 4 != 0x1 || width > 8 || start + 1 + width > table)
                return false;
            length = bigEndian(bytes, start + 1, width);
            start += 1 + width;
        }
        const uint64_t unit = kind == 0x6 ? 2 : 1;
        // The text must end before the offset table, again checked by division so length * unit
        // cannot overflow, and it must not overspend the budget.
        if (length > (table - start) / unit || length * unit > budget)
            return false;
        budget -= length * unit;
        const std::string_view text = bytes.substr(start, length * unit);
        // A UTF-16 text holds a NUL only where both bytes of a unit are zero; its slice has even
        // length, so text[c + 1] stays in range.
        for (size_t c = 0; c < text.size(); c += unit)
            if (text[c] == 0 && (unit == 1 || text[c + 1] == 0))
                return false;
    }
    return true;
}

Json toJsonAt(plist_t node, int depth)
{
    // Null means "leave it out" to every caller: a missing node, too deep a tree, or a type with
    // no JSON form.
    if (!node || depth > kMaxDepth)
        return nullptr;
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        Json dict = Json::object();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            // The iterator signals the end with a null value; the key is freed on both paths, and
            // freeing a null key does nothing.
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            Json converted = toJsonAt(value, depth + 1);
            // Members whose value converts to null (unknown type, infinite real, too deep) are
            // dropped instead of being stored as JSON null.
            if (key && !converted.is_null())
                dict[key] = std::move(converted);
            std::free(key);
        }
        std::free(it);
        return dict;
    }
    case PLIST_ARRAY: {
        Json array = Json::array();
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) {
            Json converted = toJsonAt(plist_array_get_item(node, i), depth + 1);
            if (!converted.is_null())
                array.push_back(std::move(converted));
        }
        return array;
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        Json text = s ? std::string(s) : std::string();
        std::free(s);
        return text;
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b != 0;
    }
    case PLIST_UINT: {
        // Integers are stored as 64-bit patterns; negative ones come back through the cast.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return static_cast<int64_t>(u);
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return static_cast<int64_t>(u);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        // NaN and infinities have no JSON form, so they become null and the parent drops them.
        return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    case PLIST_DATE:
        // The node is known to be a date here, so dateValue always has a value.
        return *PropertyList::dateValue(node);
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        const auto* begin = reinterpret_cast<const uint8_t*>(bytes);
        // A null data pointer gives empty binary instead of a range from null.
        return Json::binary(Json::binary_t::container_type(begin, begin + (bytes ? length : 0)));
    }
    default:
        return nullptr;
    }
}

plist_t fromJsonAt(const Json& value, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    switch (value.type()) {
    case Json::value_t::object: {
        plist_t dict = plist_new_dict();
        if (!dict)
            return nullptr;
        for (const auto& [key, member] : value.items()) {
            // A child that converts to nothing (a JSON null, too deep a tree) is skipped, so the
            // container holds only its convertible members.
            if (plist_t child = fromJsonAt(member, depth + 1))
                plist_dict_set_item(dict, key.c_str(), child);
        }
        return dict;
    }
    case Json::value_t::array: {
        plist_t array = plist_new_array();
        if (!array)
            return nullptr;
        for (const auto& element : value) {
            if (plist_t child = fromJsonAt(element, depth + 1))
                plist_array_append_item(array, child);
        }
        return array;
    }
    case Json::value_t::string:
        return plist_new_string(value.get_ref<const std::string&>().c_str());
    case Json::value_t::boolean:
        return plist_new_bool(value.get<bool>());
    case Json::value_t::number_integer:
        // A negative integer is stored as its 64-bit pattern, so -1 becomes 0xFFFFFFFFFFFFFFFF;
        // toJsonAt casts it back to -1.
        return plist_new_uint(static_cast<uint64_t>(value.get<int64_t>()));
    case Json::value_t::number_unsigned:
        return plist_new_uint(value.get<uint64_t>());
    case Json::value_t::number_float:
        return plist_new_real(value.get<double>());
    case Json::value_t::binary: {
        const auto& bytes = value.get_binary();
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    default:
        return nullptr;
    }
}

} // namespace

PropertyList::Node PropertyList::parseNode(std::string_view bytes)
{
    plist_t root = nullptr;
    // libplist takes the length as a 32-bit count, so larger input, like empty input, gives an
    // empty Node without parsing.
    if (bytes.empty() || bytes.size() >= std::numeric_limits<uint32_t>::max())
        return adopt(root);
    // XML cannot hold a NUL; libplist's XML reader would keep one in a text and abort on it later.
    const bool usable = bytes.starts_with("bplist") ? binaryTextsFreeOfNul(bytes) : bytes.find('\0') == std::string_view::npos;
    if (usable)
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return adopt(root);
}

std::string PropertyList::serializeNode(plist_t node, Format format)
{
    if (!node)
        return {};
    char* out = nullptr;
    uint32_t length = 0;
    if (format == Format::Xml) {
        plist_to_xml(node, &out, &length);
        std::string text(out ? out : "", out ? length : 0);
        plist_to_xml_free(out);
        return text;
    }
    plist_to_bin(node, &out, &length);
    std::string bytes(out ? out : "", out ? length : 0);
    plist_to_bin_free(out);
    return bytes;
}

PropertyList::Node PropertyList::node(const Json& value) { return adopt(fromJsonAt(value, 0)); }

PropertyList::Node PropertyList::dateNode(double secondsSince1970)
{
    // Dates are stored as whole seconds plus microseconds since 2001, clamped to the int32 range;
    // a NaN or infinite time becomes 2001 itself.
    const double since2001 = secondsSince1970 - kPlistEpoch;
    const double limit = std::numeric_limits<int32_t>::max();
    const double clamped = std::isfinite(since2001) ? std::fmax(-limit, std::fmin(limit, since2001)) : 0;
    // Flooring keeps the microseconds non-negative: 0.25 s before 2001 becomes second -1 plus
    // 750000 µs. The modulo keeps the microseconds below a million.
    const double whole = std::floor(clamped);
    return adopt(plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>(std::lround((clamped - whole) * 1e6) % 1000000)));
}

std::optional<double> PropertyList::dateValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_DATE)
        return std::nullopt;
    int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    return kPlistEpoch + sec + usec / 1e6;
}

Json PropertyList::toJson(plist_t node) { return toJsonAt(node, 0); }

std::optional<Json> PropertyList::parse(std::string_view bytes)
{
    auto root = parseNode(bytes);
    // Empty, oversized or rejected bytes give nullopt; a parsed root of a type with no JSON form
    // gives JSON null instead.
    if (!root)
        return std::nullopt;
    return toJson(root.get());
}

std::optional<Json> PropertyList::read(const std::filesystem::path& path)
{
    auto bytes = File::read(path);
    // A file that cannot be read gives nullopt, the same as unparseable bytes.
    return bytes ? parse(*bytes) : std::nullopt;
}

std::string PropertyList::serialize(const Json& value, Format format)
{
    // A value that converts to nothing, such as a top-level JSON null, serializes to an empty
    // string.
    auto root = node(value);
    return serializeNode(root.get(), format);
}

} // namespace core
