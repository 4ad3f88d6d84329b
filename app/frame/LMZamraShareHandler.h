#pragma once

#include <memory>
#include <optional>

#include "app/share/Classes/APIManager/VHApiDelegate.h"
#include "platform/services/ShareAggregator.h"

// The share aggregator's handler for the Zamra messaging app: shares become a
// SendMessageToVHReq of the messaging-share library, and the library's answers become share
// results. Installed once at launch, before the platforms are connected. Main thread.
class LMZamraShareHandler : public VHApiDelegate, public std::enable_shared_from_this<LMZamraShareHandler> {
public:
    static void install(services::ShareAggregator& aggregator);

    // The request a share sends: a web page with the share's link, text and thumbnail, or plain
    // text when there is no link.
    static std::shared_ptr<class SendMessageToVHReq> request(const services::ShareMessage& message, int scene);

    void onReceiveRequest(VHBaseReq&) override {}
    void onReceiveResponse(VHBaseResp& response) override;

private:
    std::optional<services::ShareAggregator::MessagingAppHandler::Answer> m_answer;
};
