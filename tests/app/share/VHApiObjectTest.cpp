/*
 * Checks the share SDK's message classes. Each encodes to a map whose "type" picks the class
 * VHMakeMessage builds back, and decoding then re-encoding must give the same map. It also checks
 * the text limit on SendMessageToVHReq, the refusal lines its isValid logs and which of text and
 * message the map keeps. Finally it checks how sender and receiver are set when the registered app
 * is the messaging app itself.
 */
#include <memory>
#include <string>
#include <vector>

#include "app/share/Classes/APIManager/VHAPIManager.h"
#include "app/share/Classes/APIObject/VHApiObject.h"
#include "testing/ShareFixture.h"

namespace {

class VHApiObjectTest : public lmtest::ShareFixture {
protected:
    void SetUp() override
    {
        ShareFixture::SetUp();
        VHAPIManager::sharedManager().registerApp(kAppKey);
    }
};

// Builds a valid media message around a webpage object, for requests that need one.
std::shared_ptr<VHMediaMessage> pageMessage()
{
    auto message = VHMediaMessage::message();
    auto page = VHWebpageObject::object();
    page->webpageUrl = "http://course.example.test/";
    message->mediaObject = page;
    return message;
}

} // namespace

TEST_F(VHApiObjectTest, EveryClassRoundTripsThroughItsMap)
{
    auto share = std::make_shared<SendMessageToVHReq>();
    share->bText = false;
    share->scene = 1;
    share->comment = "c";
    share->message = pageMessage();
    auto show = std::make_shared<ShowMessageFromVHReq>();
    show->message = pageMessage();
    auto shared = std::make_shared<SendMessageToVHResp>();
    shared->code = -2;
    shared->errDescription = "cancelled";
    auto shown = std::make_shared<ShowMessageFromVHResp>();
    auto oauth = std::make_shared<SendOAuthToVHReq>();
    oauth->scope = "snsapi_userinfo";
    oauth->state = "s1";
    auto signedIn = std::make_shared<SendOAuthToVHResp>();
    signedIn->authCode = "code";
    signedIn->state = "s1";
    signedIn->exprieSeonds = int64_t(1) << 40;
    signedIn->code = 7;

    // The vector's order gives the type numbers 1 to 6, which the loop checks one by one.
    const std::vector<std::shared_ptr<VHApiMessage>> all = {share, show, shared, shown, oauth, signedIn};
    for (size_t i = 0; i < all.size(); ++i) {
        const auto map = all[i]->encodeToNSDict();
        EXPECT_EQ(map["type"], int64_t(i + 1));
        auto back = VHMakeMessage(int64_t(i + 1));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->className(), all[i]->className());
        back->decodeFromNSDict(map);
        // Every class, rebuilt from its map, has our app key as sender and the messaging app's
        // scheme as receiver, including those whose ends were never set.
        EXPECT_EQ(back->fromAppID, kAppKey);
        EXPECT_EQ(back->toAppID, VHAPIManager::kZamraScheme);
        EXPECT_EQ(back->encodeToNSDict(), map) << all[i]->className();
    }
    // No class has type 7.
    EXPECT_FALSE(VHMakeMessage(7));

    // Expiry reads back in full; a code beyond 32 bits is no code.
    signedIn->code = int64_t(1) << 40;
    SendOAuthToVHResp back;
    back.decodeFromNSDict(signedIn->encodeToNSDict());
    EXPECT_EQ(back.exprieSeonds, int64_t(1) << 40);
    EXPECT_EQ(back.code, 0);
    EXPECT_EQ(back.state, "s1");
    EXPECT_EQ(back.authCode, "code");
}

TEST_F(VHApiObjectTest, ShareRequestValidityAtTheTextLimit)
{
    struct Case {
        const char* name;
        bool bText;
        std::optional<size_t> textLength;
        bool withMessage;
        bool valid;
        std::string refusal;
    };
    // Text of exactly 10240 characters is accepted and 10241 refused. When bText is false, the
    // 20000-character text is ignored because the message is sent. With neither, the request is
    // invalid but logs no refusal.
    const Case cases[] = {
        {"text at 10240 drops the message", true, 10240, true, true, ""},
        {"text at 10241", true, 10241, true, false, "SendMessageToVHReq text;10241 > 10240"},
        {"text missing", true, std::nullopt, false, false, "SendMessageToVHReq text == nil"},
        {"message drops the text", false, 20000, true, true, ""},
        {"neither", false, std::nullopt, false, false, ""},
    };
    for (const auto& c : cases) {
        clearLines();
        SendMessageToVHReq request;
        request.bText = c.bText;
        if (c.textLength)
            request.text = std::string(*c.textLength, 'x');
        if (c.withMessage)
            request.message = pageMessage();
        EXPECT_EQ(request.isValid(), c.valid) << c.name;
        EXPECT_EQ(refusals(), c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal}) << c.name;
        // A valid map carries either the text or the message, whichever bText chose, never both.
        if (c.valid) {
            const auto map = request.encodeToNSDict();
            EXPECT_EQ(map.contains("message"), !c.bText) << c.name;
            EXPECT_EQ(map.contains("text"), c.bText) << c.name;
        }
    }
    SendMessageToVHReq request;
    request.text = "hi";
    request.scene = 1;
    // The string leaves its keys and values unquoted.
    EXPECT_EQ(request.stringifyToJSONString(), "{text:hi,scene:1}");
}

TEST_F(VHApiObjectTest, InsideTheMessagingAppTheReceiverIsLeftToTheCaller)
{
    // Registered as the messaging app, a new response comes from its scheme and its receiver is
    // left empty for the caller to set.
    VHAPIManager::sharedManager().registerApp(VHAPIManager::zamraAppID());
    EXPECT_TRUE(VHAPIManager::sharedManager().isZamraApp());
    SendMessageToVHResp response;
    EXPECT_EQ(response.fromAppID, VHAPIManager::kZamraScheme);
    EXPECT_EQ(response.toAppID, "");
}
