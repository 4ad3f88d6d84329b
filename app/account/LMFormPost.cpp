/*
 * Sends one form post that expects a text reply and reports the outcome through two optional
 * callbacks. The reply body is never read.
 */
#include "app/account/LMFormPost.h"

#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"

namespace LMFormPost {

void send(const std::string& url, const core::Json& fields, std::vector<std::string> acceptableContentTypes,
          std::function<void()> failed, std::function<void()> succeeded)
{
    auto client = net::HttpClient::create();
    client->setReplyKind(net::ReplyKind::Text);
    client->setAcceptableContentTypes(std::move(acceptableContentTypes));
    // The completion holds the client until the reply is in.
    client->POST(url, fields, [client, failed, succeeded](const auto&, const std::optional<core::Json>&,
                                                    const std::optional<net::Error>& error) {
        // On any reported error, failed runs first and then the network alert is shown. Either
        // callback may be empty.
        if (error) {
            if (failed)
                failed();
            // The alert has no delegate; it only informs the learner.
            std::make_shared<ui::AlertView>("提示", "反馈失败，请检查网络！", std::weak_ptr<ui::AlertViewDelegate>(), "OK")->show();
            return;
        }
        if (succeeded)
            succeeded();
    });
}

} // namespace LMFormPost
