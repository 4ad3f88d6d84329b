#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The record lines the analytics library stores and uploads: one JSON object per line, members
// in a fixed order, written by the JSON library so every text is escaped as JSON expects.
//   store.saveEventWithJsonString(QSJsonFormatter::formatEventWith("Tap", uuid, now, 0, user, 0, 0, {}, {}, {}));
// Stateless; any thread.
class QSJsonFormatter {
public:
    using Text = std::optional<std::string>; // nullopt is written as null
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    static std::string formatHeaderFor(int64_t uploadNumber, double persistedAt, double uploadAt, const Text& appKey,
                                       const Text& appVersion, const Text& appChannel, const Text& customUDID);
    static std::string formatOpenEventOf(const Text& sessionUuid, double startAt, int64_t sessionNumber, double interval,
                                         double latitude = 0, double longitude = 0);
    static std::string formatCloseEventOf(const Text& sessionUuid, double startAt, double closeAt, const Text& userId,
                                          double latitude = 0, double longitude = 0);
    // Attributes go into the line only when given, even empty.
    static std::string formatEventWith(const Text& eventId, const Text& sessionUuid, double occurAt, double cost, const Text& userId,
                                       double latitude, double longitude, const Text& category, const Text& label,
                                       const std::optional<Attributes>& attributes);
    static std::string formatCampaignInfo(const Text& appKey, const Text& appVersion, const Text& appChannel);

    // Seconds rounded to the nearest whole one, halves away from zero.
    static int64_t roundedTime(double seconds);
};
