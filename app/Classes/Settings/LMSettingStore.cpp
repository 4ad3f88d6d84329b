/*
 * Keeps the two choices as booleans in user defaults, and reads a key that was never written as
 * on.
 */
#include "app/Classes/Settings/LMSettingStore.h"

#include "platform/core/Json.h"
#include "platform/core/UserDefaults.h"

namespace {

bool storedChoice(const char* key)
{
    const core::Json value = core::UserDefaults::standard().objectForKey(key);
    // A null value means the key is absent, so a choice reads as on until it is set false.
    return value.is_null() || core::asBool(value);
}

} // namespace

bool LMSettingStore::isRemindOn() { return storedChoice(kRemindKey); }
bool LMSettingStore::isPushOn() { return storedChoice(kPushKey); }
void LMSettingStore::setRemindOn(bool on) { core::UserDefaults::standard().setBool(on, kRemindKey); }
void LMSettingStore::setPushOn(bool on) { core::UserDefaults::standard().setBool(on, kPushKey); }
