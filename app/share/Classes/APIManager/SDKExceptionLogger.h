#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/ProcessState.h"

class VHReportable;

// Sends a short report to the feedback service whenever the share library refuses something, at
// most one per 60 seconds, with the refused share's thumbnail or image uploaded afterwards.
//   SDKExceptionLogger::sharedManager().send("text == nil", &request, appID, false);
// Reports carry the refused object's data line and its image unless that is switched off. Each
// report keeps its own progress, so a later one never disturbs an upload under way.
// Nothing comes back to the caller and failures stay silent (a console line). Main thread only;
// a process reset forgets the last report time (replies of older reports still finish).
class SDKExceptionLogger {
public:
    static constexpr int64_t kMaxAttachmentBytes = 10485760;
    static inline const std::string kReportPath = "/ft/commentInner.fb?cid";
    static inline const std::string kUploadPath = "/ft/file.fb?op=up";
    static inline const std::string kLinkPath = "/ft/upCmtAttach.fb";
    static inline const std::string kBoundary = "---------------------------228651bqeyhvvaffylut2973835";

    static SDKExceptionLogger& sharedManager();

    void send(const std::string& reason, const VHReportable* relatedObject, const std::string& appID, bool fromWap);
    // Applies the 60 s rule, then posts the text and, after its reply, uploads the attachment.
    void feedBack(const std::string& text, const std::optional<std::string>& file);

    bool includesUserContent() const { return m_includesUserContent; }
    void setIncludesUserContent(bool on) { m_includesUserContent = on; }
    int64_t lastLogTimestamp() const { return m_lastLogTimestamp; }

    // The report form's body for a report text (every value escaped, GB 18030).
    std::string feedBackContent(const std::string& text) const;

private:
    friend struct core::ProcessAccess;
    SDKExceptionLogger() = default;

    int64_t m_lastLogTimestamp = 0;
    bool m_isFromWap = false;
    bool m_includesUserContent = true;
};
