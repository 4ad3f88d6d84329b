/*
 * Reads each contact from the deployment settings on every call, and dials by loading a "tel:"
 * request in a web page view.
 */
#include "app/Classes/Settings/LMContact.h"

#include "app/Classes/Settings/LMSettings.h"
#include "platform/net/HttpTypes.h"
#include "platform/ui/WebView.h"

namespace LMContact {

std::string hotline() { return LMSettings::shared().text("serviceHotline"); }
std::string supportMail() { return LMSettings::shared().text("serviceMail"); }
std::string customerChatURL() { return LMSettings::shared().text("customerChatURL"); }
std::string officialWeiboURL() { return LMSettings::shared().text("officialWeiboURL"); }

void dial(ui::View& host, const std::string& number)
{
    // The view has a zero frame, so it is never seen; nothing removes it from host, so each dial
    // adds one more subview.
    auto web = std::make_shared<ui::WebView>(ui::Rect{});
    host.addSubview(web);
    web->loadRequest(net::HttpRequest::get("tel:" + number));
}

} // namespace LMContact
