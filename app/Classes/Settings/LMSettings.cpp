/*
 * Holds the deployment settings as one JSON object. It is read from the bundle's Settings.json at
 * first use, and loadOverrides or setText then change it. Readers go through text, which blanks a
 * value over 16 KiB, and through hostName and hostRoot, which reject a host over 253 bytes.
 * hostPart gives loading and hostName the same measure of a host.
 */
#include "app/Classes/Settings/LMSettings.h"

#include "platform/core/Bundle.h"
#include "platform/core/File.h"
#include "platform/core/ProcessState.h"
#include "platform/net/Url.h"

namespace {

constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxValueBytes = 16 * 1024;
constexpr size_t kMaxHostBytes = 253;

// The host of a setting that names a host or an address: the text up to its port or path, after
// any scheme.
std::string_view hostPart(std::string_view text)
{
    if (const size_t scheme = text.find("://"); scheme != std::string_view::npos)
        text.remove_prefix(scheme + 3);
    // A bracketed IPv6 host must not be cut at its colons, so it runs up to the closing bracket
    // and keeps its opening one; with no "]" the whole rest is kept.
    if (text.starts_with('['))
        return text.substr(0, text.find(']'));
    return text.substr(0, text.find_first_of(":/?#"));
}

// Judged by suffix alone: "customerChatURL" and "accountRoot" count as hosts, "serviceHotline"
// does not.
bool namesHost(const std::string& key)
{
    for (const char* end : {"Root", "Host", "URL", "Address"})
        if (key.ends_with(end))
            return true;
    return false;
}

} // namespace

std::string LMHostRoot::url() const
{
    // An empty root gives "" rather than "://" followed by the path.
    return empty() ? std::string() : scheme + "://" + authority + path;
}

LMSettings::LMSettings()
{
    auto text = core::Bundle::main().contentsOfResource("Settings", "json");
    // A missing or unparsable file, or a top level that is not an object, leaves an empty object,
    // so every key reads as absent.
    if (auto parsed = text ? core::parseJson(*text) : std::nullopt; parsed && parsed->is_object())
        m_values = std::move(*parsed);
    else
        m_values = core::Json::object();
}

LMSettings& LMSettings::shared()
{
    // Dropped at a process reset and read again on next use, from the bundle as it is then.
    return *core::ProcessLocal<core::LazyShared<LMSettings>>::get().get([] { return std::shared_ptr<LMSettings>(new LMSettings()); });
}

// Every value is checked before anything changes: entries go into a separate object and are merged
// only after all pass, so any failure leaves m_values as it was.
bool LMSettings::loadOverrides(const std::filesystem::path& file, std::string* error)
{
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    std::error_code ec;
    // The size is checked before reading so an oversized file is not loaded; if file_size fails
    // the read decides, and the length is checked again on the text read.
    if (const auto size = std::filesystem::file_size(file, ec); !ec && size > kMaxFileBytes)
        return fail("larger than " + std::to_string(kMaxFileBytes) + " bytes");
    auto text = core::File::read(file);
    if (!text)
        return fail("cannot be read");
    if (text->size() > kMaxFileBytes)
        return fail("larger than " + std::to_string(kMaxFileBytes) + " bytes");
    auto parsed = core::parseJson(*text);
    if (!parsed || !parsed->is_object())
        return fail("not a JSON object");
    core::Json values = core::Json::object();
    for (const auto& [key, value] : parsed->items()) {
        // An array is turned into its items' texts and any other value into one text, so numbers
        // and booleans are stored as whatever asText makes of them.
        std::vector<std::string> items;
        if (value.is_array())
            for (const auto& item : value)
                items.push_back(core::asText(item));
        else
            items.push_back(core::asText(value));
        for (const auto& item : items) {
            if (item.size() > kMaxValueBytes)
                return fail(key + ": a value over " + std::to_string(kMaxValueBytes) + " bytes");
            if (namesHost(key) && hostPart(item).size() > kMaxHostBytes)
                return fail(key + ": a host name over " + std::to_string(kMaxHostBytes) + " bytes");
        }
        // An array stays an array of texts; any other value is stored as its single text.
        if (value.is_array())
            values[key] = core::Json(items);
        else
            values[key] = items.front();
    }
    // Merging replaces whole keys; keys the file does not name keep their earlier values.
    for (const auto& [key, value] : values.items())
        m_values[key] = value;
    return true;
}

std::string LMSettings::text(const std::string& key) const
{
    std::string value = core::asText(core::at(m_values, key));
    // The limit is applied again here because the bundle file and setText skip the checks
    // loadOverrides makes.
    return value.size() > kMaxValueBytes ? std::string() : value;
}

std::string LMSettings::hostName(const std::string& key) const
{
    std::string value = text(key);
    // Only the host part is measured, so "h.example:443/path" is judged by "h.example"; a value
    // that passes is returned whole.
    return hostPart(value).size() > kMaxHostBytes ? std::string() : value;
}

void LMSettings::setText(const std::string& key, const std::string& value)
{
    m_values[key] = value;
}

std::vector<std::string> LMSettings::texts(const std::string& key) const
{
    std::vector<std::string> items;
    const core::Json& value = core::at(m_values, key);
    if (value.is_array()) {
        for (const auto& item : value)
            items.push_back(core::asText(item));
    } else {
        const std::string text = core::asText(value);
        size_t start = 0;
        // Splits at every comma without trimming: "a,,b" gives "a", "" and "b", and " b" would
        // keep its space.
        for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
            items.push_back(text.substr(start, comma - start));
        items.push_back(text.substr(start));
    }
    // Drops empty items of either form, such as the one a trailing comma leaves.
    std::erase_if(items, [](const std::string& item) { return item.empty(); });
    return items;
}

LMHostRoot LMSettings::hostRoot(const std::string& key) const
{
    std::string text = this->text(key);
    if (text.find("://") == std::string::npos)
        text = "https://" + text;
    const auto url = net::parseURL(text);
    if (!url || url->host.size() > kMaxHostBytes)
        return {};
    LMHostRoot root;
    root.scheme = url->scheme;
    // A host with a colon is put back in brackets so that its colons cannot be mistaken for the
    // port separator.
    root.authority = url->host.find(':') != std::string::npos ? "[" + url->host + "]" : url->host;
    if (url->port != (url->isSecure() ? 443 : 80))
        root.authority += ":" + std::to_string(url->port);
    root.path = url->path;
    // Every trailing slash is cut, so "/" becomes "" and "/v1//" becomes "/v1", and callers join
    // paths with a leading "/".
    while (root.path.ends_with('/'))
        root.path.pop_back();
    return root;
}

std::string LMCoursePageURL(const std::string& courseId)
{
    // With an empty site root the result is the relative "/course/detail/…" text.
    return LMSettings::shared().courseSiteRoot().url() + "/course/detail/" + net::percentEncode(courseId);
}
