#pragma once

#include <any>
#include <memory>

#include "app/share/Classes/APIObject/VHApiBase.h"
#include "app/share/Classes/APIObject/VHMediaMessage.h"

// Sharing text or a media message to the messaging app; scene 0 is a chat, 1 the timeline.
class SendMessageToVHReq : public VHBaseReq {
public:
    static constexpr size_t kMaxText = 10240;
    SendMessageToVHReq() : VHBaseReq(VHSendMessageToVHReqType) {}

    bool bText = false;
    int32_t scene = 0;
    VHText text, comment;
    std::shared_ptr<VHMediaMessage> message;
    std::any internalData; // held for the caller, never exchanged

    core::Json encodeToNSDict() const override;
    void decodeFromNSDict(const core::Json& map) override;
    // Drops whichever of text and message bText says is not sent.
    bool isValid() override;
    std::string className() const override { return "SendMessageToVHReq"; }
    std::string stringifyToJSONString() const override;
};

// The messaging app asking an application to show a message.
class ShowMessageFromVHReq : public VHBaseReq {
public:
    ShowMessageFromVHReq() : VHBaseReq(VHShowMessageFromVHReqType) {}
    std::shared_ptr<VHMediaMessage> message;

    core::Json encodeToNSDict() const override;
    void decodeFromNSDict(const core::Json& map) override;
    bool isValid() override { return true; }
    std::string className() const override { return "ShowMessageFromVHReq"; }
};

class SendMessageToVHResp : public VHBaseResp {
public:
    SendMessageToVHResp() : VHBaseResp(VHSendMessageToVHRespType) {}
    core::Json encodeToNSDict() const override;
    void decodeFromNSDict(const core::Json& map) override;
    bool isValid() override { return true; }
    std::string className() const override { return "SendMessageToVHResp"; }
};

class ShowMessageFromVHResp : public VHBaseResp {
public:
    ShowMessageFromVHResp() : VHBaseResp(VHShowMessageFromVHRespType) {}
    core::Json encodeToNSDict() const override;
    void decodeFromNSDict(const core::Json& map) override;
    bool isValid() override { return true; }
    std::string className() const override { return "ShowMessageFromVHResp"; }
};

// Signing in through the messaging app; state comes back unchanged in the response.
class SendOAuthToVHReq : public VHBaseReq {
public:
    SendOAuthToVHReq() : VHBaseReq(VHSendOAuthToVHReqType) {}
    std::string scope, state;

    core::Json encodeToNSDict() const override;
    void decodeFromNSDict(const core::Json& map) override;
    bool isValid() override { return true; }
    std::string className() const override { return "SendOAuthToVHReq"; }
};

class SendOAuthToVHResp : public VHBaseResp {
public:
    SendOAuthToVHResp() : VHBaseResp(VHSendOAuthToVHRespType) {}
    std::string authCode, state;
    int64_t exprieSeonds = 0;

    core::Json encodeToNSDict() const override;
    void decodeFromNSDict(const core::Json& map) override;
    bool isValid() override { return true; }
    std::string className() const override { return "SendOAuthToVHResp"; }
};

// A new message of the exchange type, or null for any other number.
std::shared_ptr<VHApiMessage> VHMakeMessage(int64_t type);
