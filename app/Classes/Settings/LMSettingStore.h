#pragma once

// The learner's two notification choices, kept in user defaults: course reminders and pushes,
// both on until first turned off. The settings screen changes them; the push client reads them.
//   if (LMSettingStore::isPushOn()) ...
class LMSettingStore {
public:
    // User-defaults keys of the two choices.
    static constexpr const char* kRemindKey = "LMSettingRemindOn";
    static constexpr const char* kPushKey = "LMSettingPushOn";

    static bool isRemindOn();
    static bool isPushOn();
    static void setRemindOn(bool on);
    static void setPushOn(bool on);
};
