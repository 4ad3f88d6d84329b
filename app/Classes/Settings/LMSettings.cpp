#include "app/Classes/Settings/LMSettings.h"

#include "platform/core/Bundle.h"
#include "platform/core/File.h"
#include "platform/core/ProcessState.h"
#include "platform/net/Url.h"

std::string LMHostRoot::url() const
{
    return empty() ? std::string() : scheme + "://" + authority + path;
}

LMSettings::LMSettings()
{
    auto text = core::Bundle::main().contentsOfResource("Settings", "json");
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

bool LMSettings::loadOverrides(const std::filesystem::path& file)
{
    auto text = core::File::read(file);
    auto parsed = text ? core::parseJson(*text) : std::nullopt;
    if (!parsed || !parsed->is_object())
        return false;
    for (const auto& [key, value] : parsed->items()) {
        if (value.is_array()) {
            core::Json list = core::Json::array();
            for (const auto& item : value)
                list.push_back(core::asText(item));
            m_values[key] = std::move(list);
        } else {
            m_values[key] = core::asText(value);
        }
    }
    return true;
}

std::string LMSettings::text(const std::string& key) const
{
    return core::asText(core::at(m_values, key));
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
        for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
            items.push_back(text.substr(start, comma - start));
        items.push_back(text.substr(start));
    }
    std::erase_if(items, [](const std::string& item) { return item.empty(); });
    return items;
}

LMHostRoot LMSettings::hostRoot(const std::string& key) const
{
    std::string text = this->text(key);
    if (text.find("://") == std::string::npos)
        text = "https://" + text;
    const auto url = net::parseURL(text);
    if (!url)
        return {};
    LMHostRoot root;
    root.scheme = url->scheme;
    root.authority = url->host.find(':') != std::string::npos ? "[" + url->host + "]" : url->host;
    if (url->port != (url->isSecure() ? 443 : 80))
        root.authority += ":" + std::to_string(url->port);
    root.path = url->path;
    while (root.path.ends_with('/'))
        root.path.pop_back();
    return root;
}

std::string LMCoursePageURL(const std::string& courseId)
{
    return LMSettings::shared().courseSiteRoot().url() + "/course/detail/" + net::percentEncode(courseId);
}
