#pragma once

#include <cstdint>
#include <string>

#include "app/share/Classes/APIObject/VHReportable.h"
#include "platform/core/Json.h"

// The exchange types of the six messages.
enum VHMessageType : int64_t {
    VHSendMessageToVHReqType = 1,
    VHShowMessageFromVHReqType = 2,
    VHSendMessageToVHRespType = 3,
    VHShowMessageFromVHRespType = 4,
    VHSendOAuthToVHReqType = 5,
    VHSendOAuthToVHRespType = 6,
};

// A message one application hands to the other: its map form for the exchange record and whether
// it may be sent. Created with the registered application id as sender and, outside the messaging
// app, the messaging app as receiver.
class VHApiMessage : public VHReportable {
public:
    int64_t type = 0;
    std::string fromAppID, toAppID;

    virtual core::Json encodeToNSDict() const = 0;
    virtual void decodeFromNSDict(const core::Json& map) = 0;
    // May drop the part that will not be sent; reports why it refuses.
    virtual bool isValid() = 0;

protected:
    explicit VHApiMessage(int64_t messageType);
};

class VHBaseReq : public VHApiMessage {
protected:
    using VHApiMessage::VHApiMessage;
};

class VHBaseResp : public VHApiMessage {
public:
    int64_t code = 0;
    std::string errDescription;

protected:
    using VHApiMessage::VHApiMessage;
};
