#pragma once

#include <map>
#include <optional>
#include <string>

// The one place screens report usage: page views, events, levels and shares. Each call goes to
// the analytics back ends; no state is kept here. Main thread.
//   PZLogEvent("CourseRecmdCard");
class PZLogManager {
public:
    static void startTracker();

    // A missing name does nothing.
    static void beginView(const std::optional<std::string>& pageName);
    static void endView(const std::optional<std::string>& pageName);

    // A missing or empty name does nothing.
    static void log(const std::optional<std::string>& event);
    static void log(const std::optional<std::string>& event, const std::optional<std::string>& label);
    static void log(const std::optional<std::string>& event, const std::map<std::string, std::string>& attributes);

    static void startLevel(const std::string& level);
    static void finishLevel(const std::string& level);
    static void failLevel(const std::string& level);
    static void shareContent(const std::string& content, const std::string& from, const std::string& to);
};

void PZLogBeginView(const std::optional<std::string>& pageName);
void PZLogEvent(const std::optional<std::string>& event);
