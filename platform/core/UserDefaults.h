#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Clock.h"
#include "platform/core/JsonFwd.h"
#include "platform/core/PropertyList.h"

namespace core {

// Small persistent settings: texts, numbers, bools, data, dates, and arrays and dictionaries of
// them, kept in a binary property list file (standard(): Library/Preferences/<bundle id>.plist).
//   UserDefaults::standard().setBool(true, "HasShowGuid");
//   auto token = UserDefaults::standard().stringForKey("PUSH_SETTING_TOKEN");
// Every change is written through at once, atomically, to a file of mode 0600. Thread-safe.
// A ProcessState reset empties standard() and points it at the preferences of the new home;
// the file is read on first use.
class UserDefaults {
public:
    static UserDefaults& standard();
    explicit UserDefaults(std::filesystem::path file);

    std::filesystem::path path() const;

    // Null when missing. Dates come back as seconds since 1970, data as a JSON binary value.
    Json objectForKey(std::string_view key) const;
    // Lenient reads, as of reply values: "", 0 or false when missing.
    std::string stringForKey(std::string_view key) const;
    int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    // Empty unless the key holds data.
    std::string dataForKey(std::string_view key) const;
    std::optional<Seconds> dateForKey(std::string_view key) const;
    Json dictionaryRepresentation() const;

    // A null value removes the key, as setting nil does.
    void setObject(const Json& value, std::string_view key);
    void setInteger(int64_t value, std::string_view key);
    void setDouble(double value, std::string_view key);
    void setBool(bool value, std::string_view key);
    void setData(std::string_view bytes, std::string_view key);
    void setDate(Seconds date, std::string_view key);
    void removeObjectForKey(std::string_view key);
    // Sets each member of a JSON object under its name (null removes) with one write.
    void setObjects(const Json& members);

    // Writes again if an earlier write failed; answers whether the file is up to date.
    bool synchronize();

private:
    friend struct ProcessAccess;
    UserDefaults();
    void reset();
    plist_t loadedLocked() const;
    void setNodeLocked(PropertyList::Node node, std::string_view key);
    // Changes the loaded root only; answers whether anything changed.
    bool putLocked(PropertyList::Node node, std::string_view key);
    void writeLocked();
    template <class F>
    auto read(std::string_view key, F reader) const;

    mutable std::mutex m_mutex;
    bool m_standard = false;
    mutable std::optional<std::filesystem::path> m_file;
    mutable PropertyList::Node m_root{nullptr, plist_free};
    bool m_dirty = false;
};

} // namespace core
