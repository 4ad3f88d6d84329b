/*
 * Drives the HTTP manager against a loopback server that records each request it receives,
 * checking the device fields added to parameters, how a JSON POST body is merged, how the envelope
 * handler turns replies into data or an error text, how managers map to host roles, and how the
 * device address is cached. Requests complete asynchronously, so the tests wait with
 * holdClockUntil on a flag set by the completion, or on the operation finishing, before inspecting
 * what the server got.
 */
#include <optional>
#include <set>

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "platform/core/Device.h"
#include "platform/core/Json.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"

using lmdemo::Reply;

namespace {

class LMHTTPManagerTest : public lmtest::Fresh {
protected:
    // The server must be listening and the device model fixed before any request, since the model
    // is sent as a common field.
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        core::Device::setModel("iPhone7,2");
    }

    // done turns true only when the completion runs, which is what the waits poll.
    struct Outcome {
        bool done = false;
        core::Json data;
        std::optional<std::string> error;
    };

    // The callback holds a reference to out, so the Outcome must stay alive until the wait for it
    // ends.
    LMEnvelopeCallback collect(Outcome& out)
    {
        return [&out](const auto&, const core::Json& data, const std::optional<std::string>& error) {
            out = {true, data, error};
        };
    }

    lmdemo::LoopbackServer server;
};

// The fields the manager adds to requests that carry parameters; the parameter and member counts
// below are built from these seven.
const std::set<std::string> kCommon = {"client", "keyfrom", "imei", "model", "vendor", "mid", "deviceid"};

} // namespace

TEST_F(LMHTTPManagerTest, GetCarriesTheCommonFieldsOnlyWhenThereAreParameters)
{
    server.reply("GET", "course", "/course/app/detail.json", Reply::json({{"data", {{"id", 7}}}}));
    auto manager = LMHTTPManager::courseManager();
    Outcome withParams, without;
    manager->GET("detail.json", {{"courseId", "7"}, {"client", "android"}}, LMEnvelopeHandler(collect(withParams)));
    holdClockUntil([&] { return withParams.done; });
    manager->GET("detail.json", nullptr, LMEnvelopeHandler(collect(without)));
    holdClockUntil([&] { return without.done; });

    auto sent = server.requests("course", "/course/app/detail.json");
    ASSERT_EQ(sent.size(), 2u);
    // Seven common fields plus courseId; the caller's client is overwritten rather than sent
    // twice, so it adds nothing.
    EXPECT_EQ(sent[0].params.size(), 8u);
    for (const auto& key : kCommon)
        EXPECT_EQ(sent[0].params.count(key), 1u) << key;
    EXPECT_EQ(sent[0].param("courseId"), "7");
    EXPECT_EQ(sent[0].param("client"), "iphone") << "a common field replaces the caller's";
    EXPECT_EQ(sent[0].param("keyfrom"), "course.3.2.0.ios");
    EXPECT_EQ(sent[0].param("mid"), "3.2.0");
    EXPECT_EQ(sent[0].param("model"), "iPhone7,2");
    EXPECT_EQ(sent[0].param("imei"), sent[0].param("deviceid"));
    // With null parameters no common fields are added, so the query stays empty.
    EXPECT_EQ(sent[1].query, "");
    // Only the envelope's data member reaches the completion.
    EXPECT_EQ(withParams.data, (core::Json{{"id", 7}}));
    EXPECT_FALSE(withParams.error);
}

TEST_F(LMHTTPManagerTest, JsonPostSendsOneFieldWithTheCommonFieldsMergedIn)
{
    server.reply("POST", "course", "/course/app/orderSubmit.json", Reply::json({{"data", nullptr}}));
    // Escaped quotes, a comma and braces inside a string value show the body is parsed as JSON,
    // not spliced as text.
    const std::string callerJson = R"({"courseId":"12","note":"他说\"好\", {ok}"})";
    Outcome out, empty;
    LMHTTPManager::courseManager()->POST("orderSubmit.json", {{"json", callerJson}, {"dropped", "x"}}, LMEnvelopeHandler(collect(out)));
    holdClockUntil([&] { return out.done; });
    LMHTTPManager::courseManager()->POST("orderSubmit.json", {{"json", "{}"}}, LMEnvelopeHandler(collect(empty)));
    holdClockUntil([&] { return empty.done; });

    auto sent = server.requests("course", "/course/app/orderSubmit.json");
    ASSERT_EQ(sent.size(), 2u);
    // Only the json field is sent; other fields such as dropped are discarded.
    EXPECT_EQ(sent[0].form.size(), 1u);
    auto json = core::parseJson(sent[0].formValue("json"));
    ASSERT_TRUE(json && json->is_object());
    // The caller's courseId and note plus the seven common fields; the empty object yields just
    // the seven.
    EXPECT_EQ(json->size(), 9u);
    EXPECT_EQ((*json)["note"], "他说\"好\", {ok}");
    EXPECT_EQ(json->begin().key(), "courseId") << "caller members first";
    auto fromEmpty = core::parseJson(sent[1].formValue("json"));
    ASSERT_TRUE(fromEmpty);
    EXPECT_EQ(fromEmpty->size(), 7u);
}

TEST_F(LMHTTPManagerTest, EnvelopeHandlerUnwrapsDataAndErrorAndReportsFailures)
{
    server.reply("GET", "course", "/course/app/a.json", Reply::json({{"data", {1, 2}}, {"error", "课程不存在"}}));
    server.reply("GET", "course", "/course/app/b.json", Reply::json({{"other", 1}}));
    server.reply("GET", "course", "/course/app/c.json", Reply::text("<html>", "image/png"));
    server.reply("GET", "course", "/course/app/d.json", Reply::text("{not json", "application/json"));
    server.reply("GET", "course", "/course/app/e.json", Reply::json({{"error", {{"code", "E12"}, {"msg", "课程已下架"}}}}));
    server.reply("GET", "course", "/course/app/f.json", Reply::json({{"error", {{"code", 3}}}}));
    server.reply("GET", "course", "/course/app/g.json", Reply::json({{"error", {core::Json::object(), "名额已满"}}}));
    server.reply("GET", "course", "/course/app/h.json", Reply::json({{"error", core::Json::array()}}));
    struct Case {
        const char* path;
        core::Json data;
        std::optional<std::string> error;
    };
    // A missing data member gives null; an unaccepted content type, unparsable body or missing
    // path gives the fixed network message; an error object or list is searched for its text,
    // falling back to a generic failure text.
    const Case cases[] = {
        {"a.json", core::Json{1, 2}, "课程不存在"},
        {"b.json", nullptr, std::nullopt},
        {"c.json", nullptr, "网络不给力!"}, // a content type the manager does not accept
        {"d.json", nullptr, "网络不给力!"}, // unparsable
        {"missing.json", nullptr, "网络不给力!"},
        {"e.json", nullptr, "课程已下架"}, // an error object's message
        {"f.json", nullptr, "请求失败"},   // one without a text
        {"g.json", nullptr, "名额已满"},   // the first item of a list with a text
        {"h.json", nullptr, "请求失败"},
    };
    for (const auto& c : cases) {
        Outcome out;
        LMHTTPManager::courseManager()->GET(c.path, core::Json::object(), LMEnvelopeHandler(collect(out)));
        holdClockUntil([&] { return out.done; });
        EXPECT_EQ(out.data, c.data) << c.path;
        EXPECT_EQ(out.error, c.error) << c.path;
    }
}

TEST_F(LMHTTPManagerTest, ManagersAddressTheirHostRolesAndAnEmptyCompletionIsNotCalled)
{
    EXPECT_EQ(LMHTTPManager::courseManager()->client()->baseURL(), "http://course.example.test/course/app/");
    EXPECT_EQ(LMHTTPManager::baseManager()->client()->urlFor("api/user_status.jsonp"), "http://course.example.test/api/user_status.jsonp");
    EXPECT_EQ(LMHTTPManager::liveManager()->client()->urlFor("heartbeat"), "http://live.example.test/heartbeat");
    // Each call returns the same live instance.
    EXPECT_EQ(LMHTTPManager::liveManager(), LMHTTPManager::liveManager());

    server.reply("GET", "live", "/heartbeat", Reply::json({{"issucc", true}}));
    // A null completion is allowed; the returned operation can still be inspected directly.
    auto op = LMHTTPManager::liveManager()->GET("heartbeat", core::Json::object(), nullptr);
    ASSERT_TRUE(op);
    // Delivered on the main loop through the empty completion, which is skipped.
    holdClockUntil([&] { return op->isFinished(); });
    EXPECT_EQ(server.requests("live", "/heartbeat").size(), 1u);
    EXPECT_EQ(op->response().status, 200);
    EXPECT_FALSE(op->error());
}

// A device whose interfaces are not up yet at the first request gets its address once they are;
// a found address is kept.
TEST_F(LMHTTPManagerTest, TheDeviceAddressIsLookedUpAgainUntilOneIsFound)
{
    auto manager = LMHTTPManager::courseManager();
    // With no interfaces there is no address yet, and that empty result is not cached.
    core::Device::setInterfaceAddresses(std::map<std::string, std::string>{});
    EXPECT_EQ(manager->macaddress(), std::nullopt);
    core::Device::setInterfaceAddresses(std::map<std::string, std::string>{{"en0", "A1B2C3D4E5F6"}});
    EXPECT_EQ(manager->macaddress(), "A1B2C3D4E5F6");
    // Once found, the first address is kept even when the interface later reports another.
    core::Device::setInterfaceAddresses(std::map<std::string, std::string>{{"en0", "0A0B0C0D0E0F"}});
    EXPECT_EQ(manager->macaddress(), "A1B2C3D4E5F6");
}
