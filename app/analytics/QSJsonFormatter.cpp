/*
 * Builds the one-line JSON records that the store keeps and uploads: a batch header ("h") filled
 * mostly from QSDeviceInfo, session open ("s") and close ("c") records, events ("e"), and a
 * campaign record. Times are rounded to whole seconds, and absent optional text is written as null
 * under its key. Every record goes through finish, which makes it compact and ends it with a
 * newline, so records can be joined back to back.
 */
#include "app/analytics/QSJsonFormatter.h"

#include <cmath>

#include "app/analytics/QSDeviceInfo.h"
#include "platform/core/Clock.h"
#include "platform/core/Json.h"

namespace {

// An absent value becomes JSON null, so the key stays present in the record.
core::Json text(const QSJsonFormatter::Text& value)
{
    return value ? core::Json(*value) : core::Json(nullptr);
}

void addPosition(core::Json& line, double latitude, double longitude)
{
    // A missing fix is (0, 0) or not a number; either leaves the position out.
    if (latitude != 0 && longitude != 0 && std::isfinite(latitude) && std::isfinite(longitude)) {
        line["latitude"] = latitude;
        line["longitude"] = longitude;
    }
}

std::string finish(const core::Json& line)
{
    // Invalid UTF-8 from outside becomes U+FFFD rather than an unwritable line.
    return line.dump(-1, ' ', false, core::Json::error_handler_t::replace) + "\n";
}

// Empty or absent text becomes "default", so the campaign record never carries null or "" for the
// version or the channel.
std::string orDefault(const QSJsonFormatter::Text& value)
{
    return value && !value->empty() ? *value : "default";
}

} // namespace

// Rounds half away from zero, e.g. 12.5 gives 13 and -12.5 gives -13; infinity and NaN give 0.
int64_t QSJsonFormatter::roundedTime(double seconds)
{
    return std::isfinite(seconds) ? int64_t(std::llround(seconds)) : 0;
}

std::string QSJsonFormatter::formatHeaderFor(int64_t uploadNumber, double persistedAt, double uploadAt, const Text& appKey,
                                             const Text& appVersion, const Text& appChannel, const Text& customUDID)
{
    core::Json line = core::Json::object();
    line["dataType"] = "h";
    line["uploadNum"] = uploadNumber;
    line["uploadTime"] = roundedTime(uploadAt);
    line["persistedTime"] = roundedTime(persistedAt);
    line["appKey"] = text(appKey);
    line["appVersion"] = text(appVersion);
    line["appChannel"] = text(appChannel);
    line["sdkVersion"] = QSDeviceInfo::sdkVersion();
    line["deviceUdid"] = QSDeviceInfo::udid();
    line["deviceIdfv"] = QSDeviceInfo::idfv();
    line["devicePlatform"] = QSDeviceInfo::platform();
    line["deviceOs"] = QSDeviceInfo::os();
    line["deviceOsVersion"] = QSDeviceInfo::osVersion();
    line["deviceModel"] = QSDeviceInfo::model();
    // The same address comes out as null when the lookup fails, while the old field gets "" in
    // that case.
    line["deviceMacAddr"] = text(QSDeviceInfo::macAddr2());
    line["deviceOldMacAddr"] = QSDeviceInfo::macAddr();
    line["deviceResolution"] = QSDeviceInfo::resolution();
    line["deviceCarrier"] = text(QSDeviceInfo::carrier());
    line["deviceNetwork"] = text(QSDeviceInfo::networkType());
    line["localeLanguage"] = QSDeviceInfo::localeLanguage();
    line["localeCountry"] = QSDeviceInfo::localeCountry();
    // customUDID is the one header key left out entirely when absent, rather than written as null.
    if (customUDID)
        line["customUDID"] = *customUDID;
    return finish(line);
}

std::string QSJsonFormatter::formatOpenEventOf(const Text& sessionUuid, double startAt, int64_t sessionNumber, double interval,
                                               double latitude, double longitude)
{
    core::Json line = core::Json::object();
    line["dataType"] = "s";
    line["sessionUuid"] = text(sessionUuid);
    line["sessionStartTime"] = roundedTime(startAt);
    line["sessionNum"] = sessionNumber;
    line["sessionInterval"] = roundedTime(interval);
    addPosition(line, latitude, longitude);
    return finish(line);
}

std::string QSJsonFormatter::formatCloseEventOf(const Text& sessionUuid, double startAt, double closeAt, const Text& userId,
                                                double latitude, double longitude)
{
    core::Json line = core::Json::object();
    line["dataType"] = "c";
    line["sessionUuid"] = text(sessionUuid);
    line["sessionStartTime"] = roundedTime(startAt);
    line["sessionCloseTime"] = roundedTime(closeAt);
    // The length is the difference of the two rounded times, so it matches the written fields;
    // e.g. 100.4 and 160.6 give 100 and 161, and a length of 61.
    line["sessionTotalLength"] = roundedTime(closeAt) - roundedTime(startAt);
    line["userId"] = text(userId);
    addPosition(line, latitude, longitude);
    return finish(line);
}

std::string QSJsonFormatter::formatEventWith(const Text& eventId, const Text& sessionUuid, double occurAt, double cost,
                                             const Text& userId, double latitude, double longitude, const Text& category,
                                             const Text& label, const std::optional<Attributes>& attributes)
{
    core::Json line = core::Json::object();
    line["dataType"] = "e";
    line["sessionUuid"] = text(sessionUuid);
    line["eventId"] = text(eventId);
    line["occurTime"] = roundedTime(occurAt);
    line["costTime"] = roundedTime(cost);
    line["userId"] = text(userId);
    addPosition(line, latitude, longitude);
    line["category"] = text(category);
    line["label"] = text(label);
    // Attributes are written only when given; an empty map still gives an empty object.
    if (attributes) {
        core::Json object = core::Json::object();
        for (const auto& [key, value] : *attributes)
            object[key] = value;
        line["attributes"] = std::move(object);
    }
    return finish(line);
}

std::string QSJsonFormatter::formatCampaignInfo(const Text& appKey, const Text& appVersion, const Text& appChannel)
{
    core::Json line = core::Json::object();
    line["appKey"] = text(appKey);
    line["deviceOs"] = QSDeviceInfo::os();
    // Unlike the header, this record uses the bare release for the version, and platform() rather
    // than model() for deviceModel.
    line["deviceOsVersion"] = QSDeviceInfo::osVersionOnlyNumber();
    line["deviceModel"] = QSDeviceInfo::platform();
    line["appChannel"] = orDefault(appChannel);
    line["appVersion"] = orDefault(appVersion);
    line["deviceResolution"] = QSDeviceInfo::resolution();
    // clientTime is the moment the record is built, not a stored session time.
    line["clientTime"] = roundedTime(core::now());
    line["deviceUdid"] = QSDeviceInfo::udid();
    return finish(line);
}
