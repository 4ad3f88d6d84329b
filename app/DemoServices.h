#pragma once

#include <string>

#include "app/Classes/Settings/LMSettings.h"
#include "demo/DemoPlatform.h"

// Points the client at a started demo platform as the program does: analytics batches sealed with
// the client's upload key are taken, and the push connection goes to the demo's broker. Programs
// that run the client on the demo (the program itself, the benchmarks) share this, so what they
// measure is the client a person runs.
inline void useDemoPlatform(lmdemo::DemoPlatform& demo)
{
    demo.acceptAnalytics(LMSettings::shared().text("analyticsUploadKey"));
    LMSettings::shared().setText("pushMqttPort", std::to_string(demo.broker().port()));
}
