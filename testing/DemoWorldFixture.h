// The demo world's test fixture: the demo platform started on a fresh environment, and the
// requests a screen sends, answered as the screen receives them.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

#include "app/Classes/Courses/LMCourseDetailLessonListItem.h"
#include "app/commerce/LMExpressInfoViewController.h"
#include "app/commerce/LMOrderItem.h"
#include "demo/DemoLive.h"
#include "demo/DemoPlatform.h"
#include "demo/DemoRecords.h"
#include "demo/DemoText.h"
#include "platform/core/Crypto.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/File.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"
#include "platform/ui/Image.h"
#include "testing/Fresh.h"

namespace {

using Json = core::Json;

// The machine's time zone for one test.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

// The helpers are inline: a file of the world's tests that uses only some still builds on its own.

// A moment as the client's rows write it, in the device's zone (core::DateFormatter's).
inline std::string localText(double seconds, const char* pattern) { return core::DateFormatter(pattern).stringFromDate(seconds); }
inline std::string localClock(double ms) { return localText(ms / 1000, "HH:mm"); }

// The text's characters, each as its UTF-8 bytes.
inline std::vector<std::string> characters(const std::string& text)
{
    std::vector<std::string> out;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80 || out.empty())
            out.emplace_back();
        out.back() += char(c);
    }
    return out;
}

// Whether FFmpeg, as the player runs it, opens the bytes as a video of some length.
inline bool playable(const std::string& bytes, const std::filesystem::path& file)
{
    std::ofstream(file, std::ios::binary) << bytes;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) != 0)
        return false;
    const bool ok = avformat_find_stream_info(format, nullptr) >= 0 && format->duration > AV_TIME_BASE;
    avformat_close_input(&format);
    return ok;
}

// An HTML text as read, its tags left out.
inline std::string withoutTags(const std::string& html) { return std::regex_replace(html, std::regex("<[^>]*>"), ""); }

// A reply of the course site, as the screens receive it, with the session the shared cookie
// store holds.
inline Json siteReply(lmdemo::LoopbackServer& server, const std::string& method, const std::string& path, const Json& parameters)
{
    std::string url = server.url("course", "/" + path);
    net::HttpRequest request;
    if (method == "GET") {
        char sep = '?';
        for (const auto& [key, value] : parameters.items()) {
            url += sep + net::percentEncode(key) + "=" + net::percentEncode(value.is_string() ? value.get<std::string>() : value.dump());
            sep = '&';
        }
        request = net::HttpRequest::get(url);
    } else {
        request = net::HttpRequest::formPost(url, parameters);
    }
    const auto result = net::sendSynchronousRequest(request);
    EXPECT_EQ(result.response.status, 200) << url;
    return core::parseJson(result.response.body).value_or(Json());
}

// The pages of the course site that speak of courses, lessons and teachers.
const char* const kSitePages[] = {"/activity/season.html", "/activity/free.html", "/topic/special.html",
                                  "/service/chat",         "/service/weibo",      "/sw/m/1019046"};

} // namespace

// One class for every file of the world's tests: GoogleTest takes the tests of a suite to share
// their fixture's class, and a class of the anonymous namespace is another class in each file.
class DemoWorldTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        demo.start();
    }
    // Signs the demo learner in at the account server as the client does; the session cookies
    // land in the shared store, and every later request carries them.
    void signIn()
    {
        const auto learner = demo.learner();
        const auto result = net::sendSynchronousRequest(net::HttpRequest::get(
            demo.server().url("account", "/login/acc/login", true) + "?app=mobile&product=VELD&tp=ktptoken&cf=7&show=true&format=json" +
            "&username=" + net::percentEncode(learner.mail) + "&password=" + core::Crypto::md5Hex(learner.password) + "&um=true"));
        ASSERT_EQ(result.response.status, 200);
        ASSERT_NE(result.response.headers.get("Set-Cookie"), "");
    }
    Json call(const std::string& method, const std::string& path, const Json& parameters) { return siteReply(demo.server(), method, path, parameters); }
    Json course(const std::string& path, const Json& parameters = Json::object()) { return call("GET", "course/app/" + path, parameters); }
    Json site(const std::string& method, const std::string& path, const Json& parameters) { return call(method, path, parameters); }
    int balance() { return int(core::asInt(core::at(core::at(course("user/balance.json"), "data"), "balance"))); }

    // What every screen says of one course, from the replies the screens load.
    struct Seen {
        Json card, detail;
        bool inMyCourses = false, paidOrder = false;
    };
    Seen seen(const std::string& id)
    {
        Seen s;
        const Json index = course("index.json", {{"type", "ios"}});
        for (const auto& card : core::at(core::at(index, "data"), "courseInfoList"))
            if (core::asText(card["courseId"]) == id)
                s.card = card;
        s.detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        const Json mine = core::at(course("mycourse.json"), "data");
        for (const char* list : {"startCourses", "unstartCourses"})
            for (const auto& item : core::asArray(core::at(mine, list)))
                s.inMyCourses = s.inMyCourses || core::asText(item["courseId"]) == id;
        const Json orders = course("myOrder.json", {{"offset", 0}, {"length", 50}});
        for (const auto& order : core::at(orders, "data"))
            s.paidOrder = s.paidOrder || (core::asText(order["itemId"]) == id && core::asInt(order["itemType"]) == 1 &&
                                          core::asInt(order["status"]) == 11);
        return s;
    }
    // Card, detail, my courses and orders agree on the course, and on whether it is the learner's.
    void expectAgreement(const std::string& id, bool bought)
    {
        SCOPED_TRACE("course " + id);
        const Seen s = seen(id);
        ASSERT_TRUE(s.card.is_object());
        ASSERT_TRUE(s.detail.is_object());
        EXPECT_EQ(core::asInt(s.card["isBuy"]), bought ? 1 : 0) << "the card";
        EXPECT_EQ(core::asInt(s.detail["isBuy"]), bought ? 1 : 0) << "the detail";
        EXPECT_EQ(s.inMyCourses, bought) << "my courses";
        EXPECT_EQ(s.paidOrder, bought) << "the orders";
        for (const char* key : {"courseTitle", "courseSalePrice", "courseTime", "courseAppImage"})
            EXPECT_EQ(core::asText(s.card[key]), core::asText(s.detail[key])) << key;
        EXPECT_EQ(core::asText(s.card["userNum"]), core::asText(s.detail["userNum"]));
    }
    // Whether every screen shows a course as the learner's, a package's courses too: the detail
    // (its sign-up bar), my courses, its zone's card and a paid order holding it.
    void expectOwned(const std::string& id, bool owned)
    {
        SCOPED_TRACE("course " + id);
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        EXPECT_EQ(core::asInt(detail["isBuy"]), owned ? 1 : 0) << "the detail's bar";
        bool listed = false;
        const Json mine = core::at(course("mycourse.json"), "data");
        for (const char* list : {"startCourses", "unstartCourses"})
            for (const auto& item : core::asArray(core::at(mine, list)))
                listed = listed || core::asText(item["courseId"]) == id;
        EXPECT_EQ(listed, owned) << "my courses";
        std::optional<bool> carded;
        const Json zone = core::at(course("list.json", {{"cateId", detail["categoryId"]}, {"page", 1}, {"tag", 0}}), "data");
        for (const auto& card : core::asArray(core::at(zone, "courseList")))
            if (core::asText(card["courseId"]) == id)
                carded = core::asInt(card["isBuy"]) == 1;
        EXPECT_EQ(carded, std::optional<bool>(owned)) << "the zone's card";
        bool ordered = false;
        const Json orders = course("myOrder.json", {{"offset", 0}, {"length", 50}});
        for (const auto& order : core::asArray(core::at(orders, "data"))) {
            if (core::asInt(order["status"]) != 11)
                continue;
            ordered = ordered || (core::asInt(order["itemType"]) == 1 && core::asText(order["itemId"]) == id);
            for (const auto& one : core::asArray(core::at(order["item"], "courses")))
                ordered = ordered || core::asText(one["courseId"]) == id;
        }
        EXPECT_EQ(ordered, owned) << "the orders";
    }
    // The live host's answer ("value") to a lesson's entry or chat history.
    Json live(const std::string& path, const std::string& courseId, const std::string& lessonKey)
    {
        const auto result = net::sendSynchronousRequest(net::HttpRequest::get(demo.server().url(
            "live", path + "?courseId=" + courseId + "&lessonId=" + lessonKey + "&sign=S&start=0&length=50")));
        return core::at(core::parseJson(result.response.body).value_or(Json()), "value");
    }
    static std::string body(const std::string& url) { return net::sendSynchronousRequest(net::HttpRequest::get(url)).response.body; }
    // Every lesson of a course's detail, each once: key -> lesson.
    std::map<std::string, Json> lessons(const Json& detail)
    {
        std::map<std::string, Json> out;
        for (const auto& tab : detail["schedule"])
            for (const auto& chapter : tab["subList"])
                for (const auto& entry : chapter["subList"])
                    out.emplace(core::asText(entry["lesson"]["lessonId"]) + "-" + core::asText(entry["lesson"]["subLessonId"]), entry["lesson"]);
        return out;
    }
    std::string unpaidOrder(const std::string& itemId)
    {
        for (const auto& order : demo.orders().orders())
            if (core::asText(order["itemId"]) == itemId && core::asInt(order["status"]) == 10)
                return core::asText(order["orderId"]);
        return {};
    }

    lmdemo::DemoPlatform demo;
};
