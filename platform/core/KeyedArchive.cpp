/*
 * Writes a JSON tree as an XML property list and reads one back only after screening it in layers.
 * unarchive first checks size, format and NUL bytes. withinShape then counts values and container
 * depth on the raw text, and libplist parses. plainAt walks the tree, refusing any node type
 * outside the plain set and rechecking depth. Only then does PropertyList::toJson convert. The
 * parsed tree is owned by a PropertyList::Node whose deleter is plist_free, so it is freed on
 * every return path.
 */
#include "platform/core/KeyedArchive.h"

#include <cstdlib>
#include <limits>

#include <plist/plist.h>

#include "platform/core/PropertyList.h"

namespace core {

namespace {

// Checks nesting and the count of values on the text before libplist sees it, so the parser is
// never handed a tree deeper or larger than we accept. Tags inside texts are escaped, so every
// "<" opens markup.
bool withinShape(std::string_view xml, const KeyedArchive::Limits& limits)
{
    int depth = 0;
    size_t values = 0;
    // Every '<' starts a tag. The prolog, comments, the plist wrapper and keys are not counted as
    // values. For "<dict><key>a</key><string>b</string></dict>" the count is 2 values at depth 1.
    for (size_t i = xml.find('<'); i != std::string_view::npos; i = xml.find('<', i + 1)) {
        const std::string_view rest = xml.substr(i + 1);
        const bool closing = !rest.empty() && rest[0] == '/';
        const std::string_view name = closing ? rest.substr(1) : rest;
        const bool container = name.starts_with("dict") || name.starts_with("array");
        if (closing) {
            if (container)
                --depth;
            continue;
        }
        if (name.starts_with("?") || name.starts_with("!") || name.starts_with("plist") || name.starts_with("key"))
            continue;
        if (++values > limits.maxValues)
            return false;
        const size_t end = xml.find('>', i);
        // "<dict/>" counts as a value but opens no level, since no closing tag will lower the
        // depth.
        const bool selfClosed = end != std::string_view::npos && end > i && xml[end - 1] == '/';
        if (container && !selfClosed && ++depth > limits.maxDepth)
            return false;
    }
    return true;
}

// The root is at depth 0, so under the default limits a container nested 17 levels below it fails.
bool plainAt(plist_t node, int depth, const KeyedArchive::Limits& limits)
{
    if (!node || depth > limits.maxDepth)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            // The key is freed on every call, including the last one, which yields no item; a null
            // value marks the end.
            plist_dict_next_item(node, it, &key, &value);
            std::free(key);
            if (!value)
                break;
            if (!plainAt(value, depth + 1, limits)) {
                ok = false;
                break;
            }
        }
        // The loop exits with break rather than return, so the iterator is freed on both the
        // success and failure paths.
        std::free(it);
        return ok;
    }
    case PLIST_ARRAY: {
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) {
            if (!plainAt(plist_array_get_item(node, i), depth + 1, limits))
                return false;
        }
        return true;
    }
    case PLIST_STRING:
    case PLIST_BOOLEAN:
    case PLIST_UINT:
    case PLIST_REAL:
    case PLIST_DATA:
        return true;
    default:
        // Dates, UIDs and any other node type refuse the whole archive.
        return false;
    }
}

} // namespace

std::string KeyedArchive::archive(const Json& root)
{
    return PropertyList::serialize(root, PropertyList::Format::Xml);
}

std::optional<Json> KeyedArchive::unarchive(std::string_view bytes, const Limits& limits)
{
    // The length must fit the uint32 that plist_from_xml takes.
    if (bytes.empty() || bytes.size() > limits.maxBytes || bytes.size() >= std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    // A NUL has no place in XML, and libplist aborts on a text that holds one.
    if (bytes.find('<') == std::string_view::npos || bytes.starts_with("bplist") || bytes.find('\0') != std::string_view::npos ||
        !withinShape(bytes, limits))
        return std::nullopt;
    plist_t root = nullptr;
    // A failed parse leaves root null, which is caught by the check below.
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PropertyList::Node node(root, plist_free);
    if (!node || !plainAt(node.get(), 0, limits))
        return std::nullopt;
    return PropertyList::toJson(node.get());
}

} // namespace core
