#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Json.h"

// A host root setting read as an address: scheme, host with its port, and a base path without a
// trailing "/". A bare host is taken as https; a text that is no http(s) address, or whose host is
// longer than a host name can be, reads as empty.
struct LMHostRoot {
    std::string scheme;
    std::string authority; // host, with ":port" when it is not the scheme's default
    std::string path;      // "" or "/base"

    bool empty() const { return authority.empty(); }
    // "scheme://authority/base", or "" when empty.
    std::string url() const;
};

// Deployment settings: host roots, service keys, product codes and secrets. They come from the
// bundle's "Settings.json", overlaid by a file named on the command line, and the embedded demo
// platform points the host roots at itself. Values are never logged.
//   LMSettings::shared().courseSiteRoot().url() + "/course/detail/" + id
class LMSettings {
public:
    static LMSettings& shared();

    LMHostRoot courseSiteRoot() const { return hostRoot("courseSiteRoot"); }
    LMHostRoot liveRoot() const { return hostRoot("liveRoot"); }
    LMHostRoot orderDevRoot() const { return hostRoot("orderDevRoot"); }
    LMHostRoot accountRoot() const { return hostRoot("accountRoot"); }
    LMHostRoot hostedAnalyticsRoot() const { return hostRoot("hostedAnalyticsRoot"); }
    LMHostRoot hostRoot(const std::string& key) const;

    // Overlays the members of a JSON object file; false (settings unchanged) when the file is
    // unreadable or holds a value no deployment has: a file over 1 MiB, a text over 16 KiB, a
    // host name over 253 bytes in a host or address setting. error names the key, never a value.
    bool loadOverrides(const std::filesystem::path& file, std::string* error = nullptr);
    // A value over 16 KiB reads as empty.
    std::string text(const std::string& key) const;
    // A host name setting: empty when it is longer than a host name can be (253 bytes).
    std::string hostName(const std::string& key) const;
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
