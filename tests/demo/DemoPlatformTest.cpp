/*
 * Checks the demo platform's services, with each test starting its own demo. It covers the
 * catalogue and its pictures, lesson videos downloaded through the download manager and opened
 * with libavformat, sign-in refusals and the session check, the passport and service pages, a push
 * client reaching the demo broker, the analytics receiver's handling of gzip-marked batches, and
 * course detail lookups. Requests go through the app's own managers and settings, so each test
 * also shows that they reach the demo's addresses.
 */
#include <algorithm>
#include <fstream>

extern "C" {
#include <libavformat/avformat.h>
}

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/account/PZLoginViewController.h"
#include "app/Classes/Session/WUser.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/analytics/QSDatabase.h"
#include "app/analytics/QSTracker.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "app/push-sdk-ios/DruminClient.h"
#include "platform/core/File.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"
#include "demo/DemoPlatform.h"
#include "testing/AnalyticsStore.h"
#include "testing/Fresh.h"

class DemoPlatformTest : public lmtest::Fresh {};

TEST_F(DemoPlatformTest, ServesTheCatalogueAndThePicturesItNames)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    bool done = false;
    core::Json data;
    // LMEnvelopeHandler hands the callback the reply's data and an optional error string.
    LMHTTPManager::courseManager()->GET("index.json", {{"type", "ios"}}, LMEnvelopeHandler([&](auto&, const core::Json& d, auto& error) {
        EXPECT_FALSE(error);
        data = d;
        done = true;
    }));
    holdClockUntil([&] { return done; });
    ASSERT_TRUE(data.is_object());
    EXPECT_GE(data["bannerList"].size(), 3u);
    EXPECT_GE(data["courseInfoList"].size(), 3u);

    for (const auto& course : data["courseInfoList"]) {
        const std::string url = course["courseAppImage"];
        // Takes the file name between the last slash and a four-character extension: for
        // "/img/abc.png" the start is 5 and the length 12 − 4 − 5 = 3, giving "abc".
        const std::string name = url.substr(url.rfind('/') + 1, url.size() - url.rfind('/') - 5);
        auto image = ui::Image::fromData(demo.imageBytes(name), 2);
        ASSERT_TRUE(image) << url;
        EXPECT_EQ(image->size().width, 110);
    }
    // Names with a parent-directory step and unknown names both give no bytes.
    EXPECT_EQ(demo.imageBytes("../etc/passwd"), "");
    EXPECT_EQ(demo.imageBytes("unknown-kind"), "");
    // Saves the banner picture under the test home for inspection.
    std::ofstream(home() / "banner.png", std::ios::binary) << demo.imageBytes("banner-season");
}

TEST_F(DemoPlatformTest, ServesLessonVideosThatDownloadThroughTheManager)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    const auto& records = demo.lessonRecords();
    // Exactly three lesson records are expected from the demo data.
    ASSERT_EQ(records.size(), 3u) << "the build made the lessons";
    std::vector<std::shared_ptr<LMDownloadOperation>> ops;
    for (const auto& json : records)
        ops.push_back(LMDownloadManager::sharedInstance()->addOperationWithRecordInfo(WObject::create<LMRecordModel>(json), "课", "课程"));
    holdClockUntil([&] {
        // A null operation never counts as finished, and each finished one is either completed or
        // failed.
        return std::all_of(ops.begin(), ops.end(), [](const auto& op) { return op && (op->completed.get() || op->failed.get()); });
    });
    for (const auto& op : ops) {
        SCOPED_TRACE(op->fileName());
        // A download counts as completed only after its size and MD5 have matched.
        EXPECT_TRUE(op->completed.get()) << "size and md5 checked";
        // A real lesson: an H.264 picture and AAC sound in MP4, which the player's engine can open.
        AVFormatContext* format = nullptr;
        ASSERT_EQ(avformat_open_input(&format, op->targetPath().c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
        // Duration is in AV_TIME_BASE units, so this requires at least five seconds.
        EXPECT_GE(format->duration, 5 * AV_TIME_BASE);
        ASSERT_EQ(format->nb_streams, 2u);
        // The order matters: stream 0 must be the H.264 video and stream 1 the AAC audio.
        EXPECT_EQ(format->streams[0]->codecpar->codec_id, AV_CODEC_ID_H264);
        EXPECT_EQ(format->streams[1]->codecpar->codec_id, AV_CODEC_ID_AAC);
        // Frees the context opened above; an ASSERT failure earlier in the loop leaves it open.
        avformat_close_input(&format);
    }
}

TEST_F(DemoPlatformTest, TheDemoLearnerSignsInAndTheSessionPassesTheLaunchCheck)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    const auto learner = demo.learner();
    ASSERT_FALSE(learner.mail.empty());
    auto auth = PZAuthServer::sharedInstance();
    auto user = WUser::sharedInstance();

    struct Refusal {
        std::string mail, password, description;
    };
    // A wrong password (the right one plus "x") and an unknown mail must each fail with its own
    // description.
    for (const auto& [mail, password, description] : {Refusal{learner.mail, learner.password + "x", "LOGIN_STATE_PASSWORD_ERROR"},
                                                      Refusal{"nobody@kelvora.com", learner.password, "LOGIN_STATE_USERNAME_ERROR"}}) {
        const auto error = auth->loginWithUserName(mail, password);
        ASSERT_TRUE(error) << mail;
        EXPECT_EQ(error->localizedDescription, description);
    }
    // Neither refusal may leave a session behind.
    EXPECT_FALSE(user->isLogined());

    EXPECT_FALSE(auth->loginWithUserName(learner.mail, learner.password));
    EXPECT_EQ(user->userID(), learner.id);
    EXPECT_EQ(user->userName(), learner.nickname);
    // Succeeds while signed in; after both logouts at the end, the same call fails.
    EXPECT_TRUE(auth->requestUserInfoAndCookie());

    // The course site knows the learner by the session cookie the account server set.
    PZLoginViewController::loadUserStatus();
    // loadUserStatus answers asynchronously, so the clock is held until the learner's mobile
    // arrives from the course site.
    holdClockUntil([&] { return user->cellphone() == learner.mobile; });
    // The avatar address gains a 100×100 size query.
    EXPECT_EQ(user->userIcon(), learner.avatar + "&w=100&h=100");

    auth->logout();
    user->logout();
    EXPECT_FALSE(auth->requestUserInfoAndCookie());
}

TEST_F(DemoPlatformTest, ServesThePassportPages)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    // The passport host comes from settings and is reached over plain HTTP.
    const std::string root = "http://" + LMSettings::shared().text("passportHost");
    for (const auto& [path, title] : {std::pair{"/reg/regClient.jsp?from=plinthar.ios", "注册新账号"},
                                      std::pair{"/getpasswd/RetakePassword.jsp?from=plinthar.ios", "找回密码"}}) {
        const auto result = net::sendSynchronousRequest(net::HttpRequest::get(root + path));
        ASSERT_FALSE(result.error) << path;
        EXPECT_EQ(result.response.status, 200);
        // Each page is recognised by its exact title element.
        EXPECT_NE(result.response.body.find(std::string("<title>") + title + "</title>"), std::string::npos) << path;
    }
}

TEST_F(DemoPlatformTest, AnswersTheAccountFormsAndServicePages)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    const std::string site = LMSettings::shared().text("courseSiteRoot");
    struct Case {
        net::HttpRequest request;
        std::string expected; // a part of the body
    };
    // Covers the SMS code fetch, verification with the demo code (and refusal of another), the
    // feedback and NPS form posts answered "ok", and three pages identified by title.
    const Case cases[] = {
        {net::HttpRequest::get(site + "/user/register/vcodeFetch.json?mobile=13800138000"), R"("success":1)"},
        {net::HttpRequest::get(site + "/user/register/vcodeVerify.json?mobile=13800138000&code=" +
                               lmdemo::DemoPlatform::kDemoSmsCode), R"("success":1)"},
        {net::HttpRequest::get(site + "/user/register/vcodeVerify.json?mobile=13800138000&code=000000"), R"("success":0)"},
        {net::HttpRequest::formPost(LMSettings::shared().text("feedbackRoot") + "/feedback?backurl=manual", {{"comment", "好"}}), "ok"},
        {net::HttpRequest::formPost(LMSettings::shared().text("npsRoot") + "/nps/add?app=course&abtest=1&score=9", {{"version", "3"}}), "ok"},
        {net::HttpRequest::get(LMSettings::shared().text("customerChatURL")), "<title>在线咨询</title>"},
        {net::HttpRequest::get(LMSettings::shared().text("officialWeiboURL")), "<title>Morvane官博</title>"},
        {net::HttpRequest::get(site + "/sw/m/1019046"), "<title>自助服务</title>"},
    };
    for (const Case& c : cases) {
        const auto result = net::sendSynchronousRequest(c.request);
        ASSERT_FALSE(result.error) << c.request.url;
        EXPECT_EQ(result.response.status, 200) << c.request.url;
        EXPECT_NE(result.response.body.find(c.expected), std::string::npos) << c.request.url;
    }
}

TEST_F(DemoPlatformTest, APushConnectionFindsTheDemoBrokerAndIsAnswered)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    // Records the connect result and then the registration code, in the order the callbacks
    // arrive.
    struct Told : DruminDelegate {
        std::vector<std::string> lines;
        void druminClientDidConnect(DruminClient&, bool ok) override { lines.push_back(ok ? "connect" : "failed"); }
        void druminClient_didRegisterDeviceResponse(DruminClient&, int32_t code) override { lines.push_back(std::to_string(code)); }
    };
    auto told = std::make_shared<Told>();
    auto client = DruminClient::initWithDelegate(told, std::nullopt, "pz.demo", "0123456789abcdef0123456789abcdef", std::nullopt);
    // The host comes from settings, but the port is the demo broker's.
    client->setHost(LMSettings::shared().text("pushMqttHost"), uint16_t(demo.broker().port()));
    client->connect();
    // Registration is sent only after the connect callback has reported.
    holdClockUntil([&] { return !told->lines.empty(); });
    client->registerDeviceWithProductVersion("2.0", "iPhone");
    holdClockUntil([&] { return told->lines.size() == 2; });
    EXPECT_EQ(told->lines, (std::vector<std::string>{"connect", "200"}));
    // The broker must see one connection, so registration reuses it.
    EXPECT_EQ(demo.broker().connects().size(), 1u);
}

TEST_F(DemoPlatformTest, TheAnalyticsReceiverUnpacksTheTrackersGzipMarkedBatchesAndRefusesOthers)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    // The demo receiver accepts uploads under the app's own analytics key.
    demo.acceptAnalytics(LMSettings::shared().text("analyticsUploadKey"));
    PZLogManager::startTracker();
    auto tracker = QSTracker::sharedTracker();
    // Waits for the tracker's start-up work before the event is tracked, then waits again after
    // upload.
    tracker->waitForQueuedWorkForTesting();
    tracker->trackEvent(std::string("Tap"));
    tracker->upload();
    tracker->waitForQueuedWorkForTesting();

    const auto sent = demo.server().requests("analytics", "/receiver");
    ASSERT_FALSE(sent.empty());
    for (const auto& request : sent)
        EXPECT_EQ(request.headers.get("Content-Encoding"), "gzip");
    // An empty local metrics store means the receiver acknowledged every batch the tracker sent.
    EXPECT_EQ(lmtest::onAnalyticsStore([](QSDatabase& store) { return store.metricsCount(); }), 0) << "every batch confirmed";
    const auto lines = demo.analyticsLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        // value with a default gives an empty string for lines without an eventId.
        return core::Json::parse(line).value("eventId", "") == "Tap";
    }));

    // The same batch unmarked or marked otherwise, and a marked body that is no batch.
    struct Case {
        std::string encoding, body;
    } cases[] = {{"", sent[0].body}, {"deflate", sent[0].body}, {"gzip", "not a batch at all"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        net::HttpRequest request;
        request.method = "POST";
        request.url = demo.server().url("analytics", "/receiver", true);
        request.headers.set("Content-Type", "application/x-gzip");
        if (!c.encoding.empty())
            request.headers.set("Content-Encoding", c.encoding);
        request.body = c.body;
        const auto result = net::sendSynchronousRequest(request);
        ASSERT_FALSE(result.error);
        EXPECT_EQ(result.response.status, 400);
    }
    // None of the refused posts may add a line.
    EXPECT_EQ(demo.analyticsLines().size(), lines.size());
}

TEST_F(DemoPlatformTest, EveryCatalogueCourseHasADetailAndOnlyPlainIdsNameOne)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    auto detail = [&](const std::string& id) {
        bool done = false;
        // Pairs the reply's data with its optional error, so callers can check either.
        std::pair<core::Json, std::optional<std::string>> reply;
        LMHTTPManager::courseManager()->GET("detail.json", {{"courseId", id}}, LMEnvelopeHandler([&](auto&, const core::Json& d, auto& error) {
            reply = {d, error};
            done = true;
        }));
        holdClockUntil([&] { return done; });
        return reply;
    };
    const core::Json catalogue = demo.courses().catalogue(false);
    for (const auto& course : catalogue["courseInfoList"]) {
        const std::string id = course["courseId"];
        auto [data, error] = detail(id);
        EXPECT_FALSE(error) << id;
        EXPECT_EQ(data["courseTitle"], course["courseTitle"]) << id;
        EXPECT_FALSE(data["schedule"].empty()) << id;
        // Both the course picture and the first teacher's picture must decode from the demo's
        // image bytes.
        for (const std::string& url : {data["courseImgUrl"].get<std::string>(), data["teacherList"][0]["imgUrl"].get<std::string>()})
            EXPECT_TRUE(ui::Image::fromData(demo.imageBytes(url.substr(url.rfind('/') + 1, url.size() - url.rfind('/') - 5)), 2)) << url;
    }
    // A path-like id, an id with an extension, an empty id and an unknown number must all get the
    // course-not-found error.
    for (const std::string id : {"../index", "1024.json", "", "9999"})
        EXPECT_EQ(detail(id).second, "课程不存在") << id;

    // A lesson's download is its own recording, the one its play address plays.
    const auto japanese = detail("1029").first;
    // The first lesson under the first entries of course 1029's schedule.
    const auto& lesson = japanese["schedule"][0]["subList"][0]["subList"][0]["lesson"];
    ASSERT_FALSE(demo.lessonRecords().empty());
    // Every field of the first download record must appear unchanged in that lesson's recordInfo.
    for (const auto& [key, value] : demo.lessonRecords()[0].items())
        EXPECT_EQ(lesson["recordInfo"][key], value) << key << ": the first download lesson";
    auto bytes = [](const std::string& url) { return net::sendSynchronousRequest(net::HttpRequest::get(url)).response.body; };
    const std::string played = bytes(core::asText(lesson["videoUrl"]));
    EXPECT_GT(played.size(), 1000u);
    // The download address must serve the very bytes the play address does, and the recorded size
    // must equal their count.
    EXPECT_EQ(bytes(core::asText(lesson["recordInfo"]["downloadUrl"])), played);
    EXPECT_EQ(core::asInt64(lesson["recordInfo"]["size"]), int64_t(played.size()));
}
