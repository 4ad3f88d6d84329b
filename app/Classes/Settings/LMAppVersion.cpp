/*
 * Reads the bundle's short version on each call and builds the services' product code from it.
 */
#include "app/Classes/Settings/LMAppVersion.h"

#include "platform/core/Bundle.h"
#include "platform/core/Json.h"

std::string appVersion()
{
    return core::asText(core::Bundle::main().infoValue("CFBundleShortVersionString"));
}

std::string appKeyFrom()
{
    return "course." + appVersion() + ".ios";
}
