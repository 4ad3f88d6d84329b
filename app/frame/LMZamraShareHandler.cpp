/*
 * Connects the share aggregator to the messaging-share library. install makes one handler and
 * gives the aggregator four hooks: registering the app key, checking that the app is installed and
 * supports the API, sending, and handling URLs the app is opened with. A send turns the share into
 * a request() and passes it to the library. An incoming URL goes to the library with the handler
 * as its delegate; the library's response lands in m_answer through onReceiveResponse. The
 * open-URL hook returns that answer to the aggregator.
 */
#include "app/frame/LMZamraShareHandler.h"

#include <algorithm>
#include <utility>

#include "app/share/Classes/APIManager/VHApi.h"
#include "app/share/Classes/APIObject/VHApiObject.h"
#include "platform/core/Assert.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"

namespace {

// The share image fitted into 200 by 200 points, as the messaging app shows thumbnails.
std::shared_ptr<ui::Image> thumbnail(const std::shared_ptr<ui::Image>& image)
{
    if (!image)
        return nullptr;
    const auto size = image->size();
    // Only shrinks, never enlarges, keeping the aspect ratio: an 800 by 400 image gives min(1,
    // 0.25, 0.5) = 0.25, so 200 by 100; a 100 by 50 image keeps factor 1. The max(1.0, …) keeps a
    // zero side from dividing by zero.
    const double factor = std::min({1.0, 200 / std::max(1.0, size.width), 200 / std::max(1.0, size.height)});
    // Each side is kept at least 1 point, so a very thin image still yields a drawable thumbnail.
    const ui::Size fitted{std::max(1.0, size.width * factor), std::max(1.0, size.height * factor)};
    ui::ImageRenderer renderer(fitted, false, 1);
    image->draw(renderer.context(), {0, 0, fitted.width, fitted.height});
    return renderer.image();
}

} // namespace

void LMZamraShareHandler::install(services::ShareAggregator& aggregator)
{
    auto handler = std::make_shared<LMZamraShareHandler>();
    services::ShareAggregator::MessagingAppHandler hooks;
    hooks.registerApp = [](const std::string& appKey) { VHApi::registerApp(appKey); };
    hooks.canShare = [] { return VHApi::isVHAppInstalled() && VHApi::isVHAppSupportApi(); };
    hooks.send = [](const services::ShareMessage& message, int scene) { return VHApi::sendReq(*request(message, scene)); };
    // The lambda's copy of the shared pointer is what keeps the handler alive after install
    // returns.
    hooks.handleOpenURL = [handler](const std::string& url) {
        // Cleared first so an answer left from an earlier URL is not reported again. The exchange
        // below both returns the answer and empties the slot, so the result is empty when the
        // library gave no response during this call.
        handler->m_answer.reset();
        VHApi::handleOpenURL(url, *handler);
        return std::exchange(handler->m_answer, std::nullopt);
    };
    aggregator.setMessagingAppHandler(std::move(hooks));
}

std::shared_ptr<SendMessageToVHReq> LMZamraShareHandler::request(const services::ShareMessage& message, int scene)
{
    auto request = std::make_shared<SendMessageToVHReq>();
    request->scene = scene;
    // Without a link the request carries only the text; the title and image are not sent.
    if (message.link.empty()) {
        request->bText = true;
        request->text = message.text;
        return request;
    }
    auto media = VHMediaMessage::message();
    media->title = message.title;
    media->description = message.text;
    // thumbnail gives null when the share has no image.
    media->setThumbImage(thumbnail(message.image));
    auto page = VHWebpageObject::object();
    page->webpageUrl = message.link;
    media->mediaObject = page;
    request->message = media;
    return request;
}

void LMZamraShareHandler::onReceiveResponse(VHBaseResp& response)
{
    LM_ASSERT_MAIN();
    // The response's code and error description become the aggregator's answer; handleOpenURL
    // takes it out right after the library call.
    m_answer = services::ShareAggregator::MessagingAppHandler::Answer{response.code, response.errDescription};
}
