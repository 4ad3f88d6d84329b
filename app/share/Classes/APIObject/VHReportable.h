#pragma once

#include <optional>
#include <string>

// What the share library's failure reporter may say about an object it refused.
class VHReportable {
public:
    virtual ~VHReportable() = default;
    virtual std::string className() const = 0;
    // A short text form of the object's fields (user content).
    virtual std::string stringifyToJSONString() const { return {}; }
    // Bytes worth attaching to a report (user content), if any.
    virtual std::optional<std::string> reportAttachment() const { return std::nullopt; }
};
