#include <algorithm>

#include "demo/DemoPlatform.h"
#include "platform/core/Clock.h"
#include "platform/core/File.h"
#include "platform/core/Json.h"

namespace lmdemo {

namespace {

// The signed-in learner's id from the session cookies the account server set; "" without.
std::string learnerId(const RecordedRequest& request)
{
    if (!request.hasCookie("VELD_SESS") || !request.hasCookie("VELD_LOGIN"))
        return {};
    return request.cookies.at("VELD_LOGIN");
}

} // namespace

void DemoPlatform::serveMessages()
{
    // The message centre: the demo messages, newest first, "len" at a time after "endTime".
    const auto text = core::File::read(m_dataDir / "messages.json");
    auto parsed = text ? core::parseJson(*text) : std::nullopt;
    core::Json messages = parsed && parsed->is_array() ? std::move(*parsed) : core::Json::array();
    // Sent some days before the demo starts; a text names a course's next class as the records place it.
    const core::Seconds start = core::now();
    for (auto& message : messages) {
        if (!message.is_object())
            continue;
        if (message.contains("day")) {
            message["sendTime"] = DemoCourses::localTime(start, int(core::asInt(message["day"])), core::asText(core::at(message, "clock"))) * 1000;
            message.erase("day");
            message.erase("clock");
        }
        message["content"] = m_courses.expand(core::asText(core::at(message, "content")));
    }
    m_server.route("GET", "course", "/course/app/msg.json", [messages](const RecordedRequest& request) {
        if (learnerId(request).empty())
            return Reply::json(core::Json{{"data", nullptr}, {"error", "请先登录"}});
        const int64_t len = std::clamp<int64_t>(core::leadingInteger(request.param("len")), 1, 50);
        const double endTime = core::leadingDecimal(request.param("endTime"));
        core::Json page = core::Json::array();
        for (const auto& message : messages) {
            if (int64_t(page.size()) >= len)
                break;
            if (endTime <= 0 || core::asDouble(core::at(message, "sendTime")) < endTime)
                page.push_back(message);
        }
        return Reply::json(core::Json{{"data", std::move(page)}, {"error", nullptr}});
    });

    // The push server: every token is registered; a signed-in learner gets a binding signature.
    m_server.reply("GET", "push", "/register", Reply::json(core::Json{{"success", true}, {"mask", 0}}));
    m_server.route("GET", "push", "/genSignature", [](const RecordedRequest& request) {
        const std::string user = learnerId(request);
        if (user.empty())
            return Reply::json(core::Json{{"success", 0}});
        return Reply::json(core::Json{
            {"success", 1}, {"userId", user}, {"expire_time", 4102444800}, {"nonce", "demo-nonce"}, {"signature", "demo-signature"}});
    });
}

} // namespace lmdemo
