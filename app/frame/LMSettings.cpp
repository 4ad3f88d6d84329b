/*
 * Holds the settings as one JSON object, read from the bundle's Settings.json and then changed by
 * overrides or setText. shared makes a single instance on first use and installs a reset hook that
 * rebuilds it from the bundle, which drops overrides and setText values.
 */
#include "app/frame/LMSettings.h"

#include "platform/core/Bundle.h"
#include "platform/core/File.h"
#include "platform/core/ProcessState.h"
#include "platform/net/Url.h"

LMSettings::LMSettings()
{
    auto text = core::Bundle::main().contentsOfResource("Settings", "json");
    // A missing, unreadable or non-object file leaves an empty object, so every key then reads as
    // absent.
    if (auto parsed = text ? core::parseJson(*text) : std::nullopt; parsed && parsed->is_object())
        m_values = std::move(*parsed);
    else
        m_values = core::Json::object();
}

LMSettings& LMSettings::shared()
{
    static LMSettings* settings = [] {
        core::ProcessState::onReset([] { *settings = LMSettings(); });
        return new LMSettings();
    }();
    return *settings;
}

bool LMSettings::loadOverrides(const std::filesystem::path& file)
{
    auto text = core::File::read(file);
    auto parsed = text ? core::parseJson(*text) : std::nullopt;
    if (!parsed || !parsed->is_object())
        return false;
    for (const auto& [key, value] : parsed->items()) {
        // Arrays are kept with each item turned to text, and any other value is stored as text, so
        // later reads see only texts.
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
        // Splits at every comma: "a,,b," gives "a", "", "b" and "", and the empty items are
        // dropped below, leaving "a" and "b".
        for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
            items.push_back(text.substr(start, comma - start));
        items.push_back(text.substr(start));
    }
    std::erase_if(items, [](const std::string& item) { return item.empty(); });
    return items;
}

std::string LMCoursePageURL(const std::string& courseId)
{
    std::string root = LMSettings::shared().text("courseSiteRoot");
    // Trailing slashes are removed so the path gets no doubled slash, e.g. root "site/" gives
    // "site/course/detail/<id>".
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root + "/course/detail/" + net::percentEncode(courseId);
}
