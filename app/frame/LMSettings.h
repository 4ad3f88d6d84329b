#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Json.h"

// Deployment settings: host roots, service keys, product codes and secrets. They come from the
// bundle's "Settings.json", overlaid by a file named on the command line, and the embedded demo
// platform points the host roots at itself. Values are never logged.
//   LMSettings::shared().text("courseSiteRoot")
class LMSettings {
public:
    static LMSettings& shared();

    // Overlays the members of a JSON object file; false (settings unchanged) when unreadable.
    bool loadOverrides(const std::filesystem::path& file);
    std::string text(const std::string& key) const;
    // A list setting: a JSON array of texts, or one text with the items comma separated. Empty
    // items are dropped.
    std::vector<std::string> texts(const std::string& key) const;
    void setText(const std::string& key, const std::string& value);

private:
    LMSettings();
    core::Json m_values;
};

// A course's page on the course site: the site's root, "/course/detail/" and the id, encoded so
// that it stays one path segment whatever a reply put in it.
std::string LMCoursePageURL(const std::string& courseId);
