#include "app/share/Classes/APIObject/VHApiBase.h"

#include "app/share/Classes/APIManager/VHAPIManager.h"

// Fills a new message's sender with the registered id and, outside the messaging app, its
// receiver.
VHApiMessage::VHApiMessage(int64_t messageType)
    : type(messageType)
{
    auto& manager = VHAPIManager::sharedManager();
    fromAppID = manager.appID();
    if (!manager.isZamraApp())
        toAppID = VHAPIManager::kZamraScheme;
}
