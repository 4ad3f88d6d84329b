#include "app/frame/LMSettings.h"

#include "platform/core/Bundle.h"
#include "platform/core/File.h"
#include "platform/core/ProcessState.h"
#include "platform/net/Url.h"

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
    for (const auto& [key, value] : parsed->items())
        m_values[key] = core::asText(value);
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

std::string LMCoursePageURL(const std::string& courseId)
{
    std::string root = LMSettings::shared().text("courseSiteRoot");
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root + "/course/detail/" + net::percentEncode(courseId);
}
