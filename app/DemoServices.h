#pragma once

#include <cstddef>
#include <string>

#include "app/Classes/Settings/LMSettings.h"
#include "demo/DemoPlatform.h"

// Enough for a launch's requests, which the launch benchmark looks for.
inline constexpr size_t kDemoRequestsKept = 256;

// Points the client at a started demo platform as the program does: analytics batches sealed with
// the client's upload key are taken, the push connection goes to the demo's broker, and the demo's
// server keeps only its newest requests, so a long session does not grow with them. Programs
// that run the client on the demo (the program itself, the benchmarks) share this, so what they
// measure is the client a person runs.
inline void useDemoPlatform(lmdemo::DemoPlatform& demo)
{
    demo.acceptAnalytics(LMSettings::shared().text("analyticsUploadKey"));
    LMSettings::shared().setText("pushMqttPort", std::to_string(demo.broker().port()));
    demo.server().keepNewestRequests(kDemoRequestsKept);
}
