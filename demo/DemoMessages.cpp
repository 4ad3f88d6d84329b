#include <algorithm>
#include <string>
#include <vector>

#include "demo/DemoPlatform.h"
#include "demo/DemoText.h"
#include "platform/core/Clock.h"
#include "platform/core/File.h"
#include "platform/core/Json.h"

namespace lmdemo {

void DemoPlatform::serveMessages()
{
    // The message centre: the demo messages, newest first, "len" at a time after "endTime".
    const auto text = core::File::read(m_dataDir / "messages.json");
    auto parsed = text ? core::parseJson(*text) : std::nullopt;
    core::Json messages = parsed && parsed->is_array() ? std::move(*parsed) : core::Json::array();
    // Each message is dated by what it announces (a parcel sent, a recording made, the latest
    // recharge) or "ago" minutes before the world's origin; one whose event lies ahead at this
    // launch is not sent yet. Texts name a course's next class and first lesson, the recharge,
    // the balance and the bound phone as the records hold them; the recharge and the balance are
    // those of the origin, so a relaunch tells the same story.
    const core::Seconds start = m_origin;
    const core::Seconds launch = core::now();
    const int recharged = core::asInt(core::at(m_messageFacts, "recharge"));
    const double rechargeTime = double(core::asInt64(core::at(m_messageFacts, "rechargeTime"))) / 1000;
    const int balance = core::asInt(core::at(m_messageFacts, "balance"));
    const std::string phone = learner().mobile;
    const std::string masked = phone.size() == 11 ? phone.substr(0, 3) + "****" + phone.substr(7) : phone;
    auto eventTime = [&](const std::string& event) -> core::Seconds {
        std::vector<std::string> parts(1);
        for (char c : event) {
            if (c == ':')
                parts.emplace_back();
            else
                parts.back().push_back(c);
        }
        parts.resize(std::max<size_t>(parts.size(), 3));
        auto part = [&](size_t n) { return parts[n]; };
        const std::string kind = part(0);
        if (kind == "recharge")
            return rechargeTime > 0 ? rechargeTime + 60 : 0;
        if (kind == "recorded") {
            const core::Seconds begun = m_courses.lessonStart(part(1), part(2));
            return begun > 0 ? begun + (DemoCourses::kLessonMinutes + 30) * 60 : 0;
        }
        if (kind == "parcel")
            for (const auto& order : m_orders.orders())
                for (const auto& parcel : core::asArray(core::at(order, "expressInfo")))
                    if (core::asText(core::at(parcel, "logisticId")) == part(1))
                        return core::asDouble(core::at(parcel, "sendTime")) / 1000 + 10 * 60;
        return 0;
    };
    core::Json sent = core::Json::array();
    core::Json opened;
    for (auto& message : messages) {
        if (!message.is_object())
            continue;
        if (core::asText(core::at(message, "event")) == "opened") {
            opened = std::move(message);
            continue;
        }
        const core::Seconds at = message.contains("event") ? eventTime(core::asText(message["event"]))
                                                           : start - core::asDouble(core::at(message, "ago")) * 60;
        if (at <= 0 || at > launch)
            continue;
        message["sendTime"] = static_cast<long long>(at * 1000);
        message.erase("event");
        message.erase("ago");
        std::string content = m_courses.expand(core::asText(core::at(message, "content")),
                                               {{"recharge", std::to_string(recharged)}, {"balance", std::to_string(balance)}, {"phone", masked}});
        message["content"] = std::move(content);
        sent.push_back(std::move(message));
    }
    messages = std::move(sent);
    // The signed-in learner's id from the session the request carries; "" without.
    auto learnerId = [this](const RecordedRequest& request) {
        const auto one = m_accounts ? m_accounts->learnerOf(request) : std::nullopt;
        return one ? one->id : std::string();
    };
    // Every course the learner signs up for, free or paid, opens with a message when its first
    // lesson has come or at the sign-up, whichever is later.
    auto openings = [this, opened](core::Seconds now) {
        core::Json made = core::Json::array();
        if (!opened.is_object())
            return made;
        for (const auto& id : m_orders.ownedCourses()) {
            const core::Seconds bought = m_orders.boughtAt(id);
            const core::Seconds at = std::max(bought, m_courses.courseStart(id));
            const std::string title = core::asText(core::at(m_courses.detail(id, false), "courseTitle"));
            if (bought <= 0 || at > now || title.empty())
                continue;
            core::Json message = opened;
            message.erase("event");
            message["id"] = filledWith(core::asText(core::at(opened, "id")), {{"id", id}});
            message["title"] = filledWith(core::asText(core::at(opened, "title")), {{"title", title}});
            message["content"] = m_courses.expand(filledWith(core::asText(core::at(opened, "content")), {{"id", id}}));
            message["sendTime"] = static_cast<long long>(at * 1000);
            made.push_back(std::move(message));
        }
        return made;
    };
    m_server.route("GET", "course", "/course/app/msg.json", [messages, learnerId, openings](const RecordedRequest& request) {
        if (learnerId(request).empty())
            return Reply::json(core::Json{{"data", nullptr}, {"error", "请先登录"}});
        const int64_t len = std::clamp<int64_t>(core::leadingInteger(request.param("len")), 1, 50);
        const double endTime = core::leadingDecimal(request.param("endTime"));
        core::Json all = messages;
        for (auto& message : openings(core::now()))
            all.push_back(std::move(message));
        // Newest first, as the centre pages through them.
        std::stable_sort(all.begin(), all.end(), [](const core::Json& a, const core::Json& b) {
            return core::asDouble(core::at(a, "sendTime")) > core::asDouble(core::at(b, "sendTime"));
        });
        core::Json page = core::Json::array();
        for (const auto& message : all) {
            if (int64_t(page.size()) >= len)
                break;
            if (endTime <= 0 || core::asDouble(core::at(message, "sendTime")) < endTime)
                page.push_back(message);
        }
        return Reply::json(core::Json{{"data", std::move(page)}, {"error", nullptr}});
    });

    // The push server: every token is registered; a signed-in learner gets a binding signature.
    m_server.reply("GET", "push", "/register", Reply::json(core::Json{{"success", true}, {"mask", 0}}));
    m_server.route("GET", "push", "/genSignature", [learnerId](const RecordedRequest& request) {
        const std::string user = learnerId(request);
        if (user.empty())
            return Reply::json(core::Json{{"success", 0}});
        return Reply::json(core::Json{
            {"success", 1}, {"userId", user}, {"expire_time", 4102444800}, {"nonce", "demo-nonce"}, {"signature", "demo-signature"}});
    });
}

} // namespace lmdemo
