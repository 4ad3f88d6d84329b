#pragma once

#include <optional>
#include <string>

#include "app/kit/WObject.h"

// The live host's entry reply ("validateAndEntry" "value"): whether the lesson is taught now and
// which stream to play.
class LMValidateResponseItem : public WObject {
public:
    bool teachingNow = false;
    std::string pullAddressScreenRtmp;
    std::string recordScreenRtmpUrl;
    // Absent is not the same as empty: only an absent title clears the screen's.
    std::optional<std::string> title;
    std::string userId;
    std::string screenBackground, cameraBackground, rateSet, userAvatar, userNickName;

    void updateWithDictionary(const core::Json& dictionary) override;

protected:
    void mapFields(WMapper& map) override;
};

// A heartbeat reply's "value": seconds to the next heartbeat and the entry sign the host holds.
class HeartbeatItem : public WObject {
public:
    std::optional<double> t;
    std::optional<std::string> sign;

    void updateWithDictionary(const core::Json& dictionary) override;
};
