/*
 * Checks VHAPIManager and VHApi, which exchange requests and responses with the messaging app
 * through the pasteboard. A send writes a keyed-archive record to the pasteboard and opens the
 * receiver's URL scheme. The record holds the message map under "dictInfoData", the registered
 * app's entry and any pasteboard text the send moved aside. handleOpenURL reads the record back
 * and refuses it unless scheme, sender, receiver, type and state fit the request in flight. It
 * then hands the decoded message to a delegate. Cases play the messaging app's side by writing the
 * record through answer() or by registering with the messaging app's ID.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/share/Classes/APIManager/VHAPIManager.h"
#include "app/share/Classes/APIManager/VHApi.h"
#include "app/share/Classes/APIObject/VHApiObject.h"
#include "platform/core/Bundle.h"
#include "platform/core/File.h"
#include "platform/core/KeyedArchive.h"
#include "platform/core/PropertyList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "testing/ShareFixture.h"

using core::Json;

namespace {

// Records, in order, the class name of each request or response delivered, and each response's
// code.
struct Recorder : VHApiDelegate {
    std::vector<std::string> received; // class names
    std::vector<int64_t> codes;
    void onReceiveRequest(VHBaseReq& request) override { received.push_back(request.className()); }
    void onReceiveResponse(VHBaseResp& response) override
    {
        received.push_back(response.className());
        codes.push_back(response.code);
    }
};

// Reports every app as uncached and keeps whatever entries it is asked to save, so a case can see
// what the manager hands to a new cache delegate.
struct Cache : VHAppCacheDelegate {
    std::vector<VHShareAppInfo> saved;
    bool appInfoCached(const std::string&) override { return false; }
    bool saveAppInfos(const std::vector<VHShareAppInfo>& infos) override
    {
        saved.insert(saved.end(), infos.begin(), infos.end());
        return true;
    }
    void saveAppInfo(const VHShareAppInfo&) override {}
};

class VHAPIManagerTest : public lmtest::ShareFixture {
protected:
    void SetUp() override
    {
        ShareFixture::SetUp();
        // The messaging app is installed and the "abc" scheme made openable before registering, so
        // the sends below have receivers.
        installMessagingApp();
        ui::Application::shared().setSchemeAvailable("abc", true);
        VHApi::registerApp(kAppKey);
    }

    static VHAPIManager& manager() { return VHAPIManager::sharedManager(); }
    static ui::Pasteboard& board() { return ui::Pasteboard::general(); }
    static std::string ourURL() { return kAppKey + "://product=zamra"; }
    static const std::vector<std::string>& opened() { return ui::Application::shared().openedURLs(); }

    // The messaging app's answer, written as it would write it.
    static void answer(const Json& data)
    {
        // Keeps the rest of the record, such as what the send stored, and replaces only the data
        // entry. It then writes the record back under the manager's pasteboard type.
        Json record = VHAPIManager::readRecord().value_or(Json::object());
        record[VHAPIManager::kDataKey] = data;
        board().setData(core::KeyedArchive::archive(record), VHAPIManager::kPasteboardType);
    }

    static std::shared_ptr<SendMessageToVHReq> textRequest()
    {
        auto request = std::make_shared<SendMessageToVHReq>();
        request->bText = true;
        request->text = "hello";
        return request;
    }

    // Builds a response as the messaging app would send it to us, with code 0; state is left out
    // when empty.
    static Json responseMap(int64_t type, const std::string& state = "")
    {
        Json map = {{"type", type}, {"fromAppID", VHAPIManager::kZamraScheme}, {"toAppID", kAppKey}, {"code", 0}};
        if (!state.empty())
            map["state"] = state;
        return map;
    }
};

} // namespace

TEST_F(VHAPIManagerTest, RegistrationTellsTheMessagingAppApart)
{
    EXPECT_EQ(manager().appID(), kAppKey);
    EXPECT_FALSE(manager().isZamraApp());
    // Registering with the messaging app's own 36-character ID makes the manager report the
    // messaging app's scheme as its app ID.
    VHApi::registerApp(VHAPIManager::zamraAppID());
    EXPECT_EQ(manager().appID(), "dozozudizave");
    EXPECT_TRUE(manager().isZamraApp());
    EXPECT_EQ(VHAPIManager::zamraAppID().size(), 36u);
}

TEST_F(VHAPIManagerTest, EachClassOpensItsReceiver)
{
    struct Case {
        std::function<std::shared_ptr<VHApiMessage>()> make;
        bool request;
        std::string url;
    };
    // The two requests without a receiver open the messaging app's scheme. The three messages with
    // toAppID "abc" open abc, and the response without a receiver opens zamra.
    const Case cases[] = {
        {[] { return textRequest(); }, true, "dozozudizave://product=zamra"},
        {[] { return std::make_shared<SendOAuthToVHReq>(); }, true, "dozozudizave://product=zamra"},
        {[] { auto r = std::make_shared<ShowMessageFromVHReq>(); r->toAppID = "abc"; return r; }, true, "abc://product=zamra"},
        {[] { auto r = std::make_shared<SendMessageToVHResp>(); r->toAppID = "abc"; return r; }, false, "abc://product=zamra"},
        {[] { auto r = std::make_shared<SendOAuthToVHResp>(); r->toAppID = "abc"; return r; }, false, "abc://product=zamra"},
        {[] { return std::make_shared<ShowMessageFromVHResp>(); }, false, "zamra://product=zamra"},
    };
    for (const auto& c : cases) {
        auto message = c.make();
        const bool sent = c.request ? manager().sendReq(*message) : manager().sendResp(*message);
        EXPECT_TRUE(sent) << c.url;
        EXPECT_EQ(opened().back(), c.url);
        // The record on the pasteboard carries each message's own type.
        EXPECT_EQ(core::at(core::at(*VHAPIManager::readRecord(), "dictInfoData"), "type"), message->type);
    }
}

TEST_F(VHAPIManagerTest, RefusedSendsWriteNothing)
{
    board().setString("mine");
    auto invalid = textRequest();
    // Without its text a text request is invalid and is refused; the pasteboard check below shows
    // nothing was written.
    invalid->text.reset();
    EXPECT_FALSE(VHApi::sendReq(*invalid));

    // An empty app ID leaves the manager unregistered, so sends are refused too.
    manager().registerApp("");
    auto unregistered = textRequest();
    EXPECT_FALSE(VHApi::sendReq(*unregistered));
    EXPECT_EQ(board().string(), "mine");
    EXPECT_TRUE(opened().empty());

    // Without the messaging app the record is written but the answer is NO.
    manager().registerApp(kAppKey);
    // With its scheme unavailable the messaging app no longer supports the API, but it still
    // counts as installed.
    ui::Application::shared().setSchemeAvailable("dozozudizave", false);
    EXPECT_FALSE(VHApi::isVHAppSupportApi());
    EXPECT_TRUE(VHApi::isVHAppInstalled());
    EXPECT_FALSE(VHApi::sendReq(*textRequest()));
}

TEST_F(VHAPIManagerTest, OnlyTheAnswerToTheRequestInFlightIsDelivered)
{
    auto request = std::make_shared<SendOAuthToVHReq>();
    request->state = "s-41";
    ASSERT_TRUE(VHApi::sendReq(*request));

    struct Case {
        const char* name;
        std::string url;
        Json data;
    };
    // Type 6 is the sign-in response, the answer to the SendOAuthToVHReq sent above.
    Json foreignSender = responseMap(6, "s-41");
    foreignSender["fromAppID"] = "attacker";
    Json foreignReceiver = responseMap(6, "s-41");
    foreignReceiver["toAppID"] = "someoneelse";
    // Each entry changes one thing from the valid answer. They are: a scheme that only begins with
    // our app key, another app's scheme, a wrong or missing state, a sender other than the
    // messaging app, a receiver other than us, type 3 (which answers a share request) and type 7
    // (which no class has).
    const Case forged[] = {
        {"longer scheme", kAppKey + "x://product=zamra", responseMap(6, "s-41")},
        {"other scheme", "zamra://product=zamra", responseMap(6, "s-41")},
        {"wrong state", ourURL(), responseMap(6, "s-40")},
        {"no state", ourURL(), responseMap(6)},
        {"not from the messaging app", ourURL(), foreignSender},
        {"not for us", ourURL(), foreignReceiver},
        {"answers another request", ourURL(), responseMap(3)},
        {"unknown type", ourURL(), responseMap(7)},
    };
    Recorder delegate;
    for (const auto& c : forged) {
        answer(c.data);
        EXPECT_FALSE(VHApi::handleOpenURL(c.url, delegate)) << c.name;
    }
    EXPECT_TRUE(delegate.received.empty());
    // The unknown type was read and cleared; the others never got past the checks, or were cleared when read.
    EXPECT_FALSE(VHAPIManager::readRecord()->contains("dictInfoData"));

    // The same map with the right scheme, state, sender and receiver is delivered as a
    // SendOAuthToVHResp.
    answer(responseMap(6, "s-41"));
    EXPECT_TRUE(VHApi::handleOpenURL(ourURL(), delegate));
    EXPECT_EQ(delegate.received, std::vector<std::string>{"SendOAuthToVHResp"});

    // Replayed, it finds no request in flight.
    answer(responseMap(6, "s-41"));
    // Delivery ended the request in flight, so the identical answer is now refused.
    EXPECT_FALSE(VHApi::handleOpenURL(ourURL(), delegate));
    EXPECT_EQ(delegate.received.size(), 1u);
}

TEST_F(VHAPIManagerTest, GarbageOnThePasteboardIsNeitherReadNorDelivered)
{
    // A share request is in flight, so a readable type 3 answer would be accepted.
    ASSERT_TRUE(VHApi::sendReq(*textRequest()));
    const std::string good = core::KeyedArchive::archive(Json{{"dictInfoData", responseMap(3)}});
    // The cases are: empty data, bytes that are no archive, half an archive, a binary property
    // list that is not a keyed archive, an XML list with a date where a map belongs, one whose
    // root is an array, and a good archive padded with 48 MiB of spaces.
    const std::string cases[] = {
        "",
        "not an archive",
        good.substr(0, good.size() / 2),
        core::PropertyList::serialize(Json{{"dictInfoData", responseMap(3)}}, core::PropertyList::Format::Binary),
        "<?xml version=\"1.0\"?><plist><dict><key>dictInfoData</key><date>2020-01-01T00:00:00Z</date></dict></plist>",
        "<?xml version=\"1.0\"?><plist><array><string>a</string></array></plist>",
        good + std::string(48u << 20, ' '),
    };
    Recorder delegate;
    for (const auto& bytes : cases) {
        board().setData(bytes, VHAPIManager::kPasteboardType);
        EXPECT_FALSE(VHApi::handleOpenURL(ourURL(), delegate)) << bytes.substr(0, 40);
    }
    EXPECT_TRUE(delegate.received.empty());

    // The unpadded archive is accepted, so only the damage kept the other cases out.
    board().setData(good, VHAPIManager::kPasteboardType);
    EXPECT_TRUE(VHApi::handleOpenURL(ourURL(), delegate));
}

TEST_F(VHAPIManagerTest, ReceivingWithoutRegistrationSaysSo)
{
    // With no app ID the receiving side refuses and logs the line below.
    manager().registerApp("");
    Recorder delegate;
    EXPECT_FALSE(VHApi::handleOpenURL(ourURL(), delegate));
    EXPECT_EQ(lines(), std::vector<std::string>{" appID setting error, need register app first!"});
}

TEST_F(VHAPIManagerTest, TheUsersTextComesBackOnceTheMessagingAppHasReadEverything)
{
    board().setString("the learner's own text");
    ASSERT_TRUE(VHApi::sendReq(*textRequest()));
    // The send moves the user's text into the record and leaves no string on the pasteboard.
    EXPECT_FALSE(board().string());
    auto record = VHAPIManager::readRecord();
    EXPECT_EQ((*record)["dictInfoTempPasteStr"], "the learner's own text");
    EXPECT_EQ((*record)["dictInfoApp"][kAppKey]["appName"], "LM课堂");

    // The messaging app: its cache takes our entry, then it reads the request.
    VHApi::registerApp(VHAPIManager::zamraAppID());
    auto cache = std::make_shared<Cache>();
    // Setting the delegate hands over our entry straight away, before any URL is handled.
    manager().setCacheDelegate(cache);
    ASSERT_EQ(cache->saved.size(), 1u);
    EXPECT_EQ(cache->saved[0].appID, kAppKey);
    Recorder delegate;
    // Opening the messaging app's own URL delivers our pending request to it.
    EXPECT_TRUE(VHApi::handleOpenURL("dozozudizave://product=zamra", delegate));
    EXPECT_EQ(delegate.received, std::vector<std::string>{"SendMessageToVHReq"});

    // Once the request has been read, the stashed text goes back to the pasteboard. The record
    // then either no longer holds it or is gone altogether.
    EXPECT_EQ(board().string(), "the learner's own text");
    auto left = VHAPIManager::readRecord();
    EXPECT_TRUE(!left || !left->contains("dictInfoTempPasteStr"));
}

TEST_F(VHAPIManagerTest, TheTallestIconUnder160PointsIsChosen)
{
    const auto root = home() / "bundle";
    std::filesystem::create_directories(root);
    // Icons of 57, 120, 114 and 180 points are written at scale 1. 180 is over 160, and 120 is the
    // tallest of the rest even though 114 is listed after it.
    for (int side : {57, 120, 114, 180})
        ui::Image::filled(ui::Color::hex(0x2080F0), {double(side), double(side)}, 1)->writePNG(root / ("i" + std::to_string(side) + ".png"));
    Json info = {{"CFBundleDisplayName", "LM"},
                 {"CFBundleIcons", {{"CFBundlePrimaryIcon", {{"CFBundleIconFiles", {"i57", "i120", "i114", "i180"}}}}}}};
    // The plist names the files without their .png extension; the bundle's resources then point at
    // this directory.
    core::File::writeAtomically(root / "Info.plist", core::PropertyList::serialize(info));
    core::Bundle::main().setResourcePath(root);

    const Json entry = manager().getAppRegisterInfoDic();
    EXPECT_EQ(entry["appName"], "LM");
    EXPECT_EQ(entry["appID"], kAppKey);
    // The icon comes back as binary data in the entry and is decoded to check its height.
    const auto& bytes = entry["appIcon"].get_binary();
    auto icon = ui::Image::fromData(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixelHeight(), 120);
}
