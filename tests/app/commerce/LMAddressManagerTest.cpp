/*
 * Tests the shared address store against a loopback server that answers each request with the
 * reply stubbed for its method and path. Each fixture test starts the server, signs a user in and
 * lets the store load. It then drives loads, set-default and delete calls and waits in settle
 * before checking the store's observed list and default, the completion blocks and the requests
 * the server recorded. A reply must be stubbed before the request that reads it is sent, and
 * settle must run before any assertion on results. The last test checks the record types' JSON
 * parsing and serialisation without a server.
 */
#include "app/Classes/Session/WUser.h"
#include "app/commerce/LMAddress.h"
#include "app/commerce/LMAddressManager.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "platform/core/Lifetime.h"
#include "platform/net/Operation.h"
#include "demo/LoopbackServer.h"
#include "testing/CommerceTestSupport.h"
#include "testing/Fresh.h"

namespace {

using lmdemo::Reply;
using Items = LMAddressManager::AddressItems;

// Builds one address record whose text fields carry the id, so records differ visibly. With
// isDefault left null no "default" key is written at all, so tests can cover a missing flag as
// well as flags given as bool, number or text.
core::Json addressJson(const std::string& id, const core::Json& isDefault = nullptr)
{
    core::Json r = {{"id", id},        {"name", "收件人" + id}, {"mobile", "1380013800" + id}, {"province", "北京"},
                    {"city", "海淀区"}, {"area", "北京市"},      {"address", "中关村大街" + id + "号"}};
    if (!isDefault.is_null())
        r["default"] = isDefault;
    return r;
}

class LMAddressManagerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
    }
    // Setting a user id is what the store treats as sign-in; these tests never check the id's
    // value.
    static void signIn() { WUser::sharedInstance()->setUserID(core::Json("20260001")); }
    // Until every request sent so far was answered and its completion ran.
    void settle()
    {
        // The clock is held until the HTTP client's queue is empty, meaning every sent request has
        // been answered. Then the loop runs until idle so completion blocks and observers queued
        // on it have run. Without the second step, assertions could read the store before the
        // completions did.
        auto queue = LMHTTPManager::baseManager()->client()->operationQueue();
        holdClockUntil([&] { return queue->operationCount() == 0; });
        loop().runUntilIdle();
    }
    // A signed-in store loaded with the list.
    std::shared_ptr<LMAddressManager> loaded(const core::Json& list)
    {
        // The reply is stubbed before sign-in and before the store is first obtained, so whichever
        // of those sends the first load gets this list.
        server.reply("GET", "course", commercetest::kAddressList, Reply::json({{"success", 1}, {"result", list}}));
        signIn();
        auto store = LMAddressManager::sharedInstance();
        settle();
        return store;
    }
    static std::vector<std::string> ids(const Items& items)
    {
        std::vector<std::string> out;
        // A store holding no list (empty optional) gives an empty vector; each id gets a "*" when
        // its item is flagged default, e.g. {"1*", "2"}.
        for (const auto& item : items.value_or(std::vector<std::shared_ptr<LMAddressCellItem>>{}))
            out.push_back(item->addressId + (item->isDefault.get() ? "*" : ""));
        return out;
    }

    lmdemo::LoopbackServer server;
};

} // namespace

TEST_F(LMAddressManagerTest, SignedOutTheStoreEmptiesWithoutARequestButAnExplicitLoadStillAsks)
{
    auto store = loaded(core::Json::array({addressJson("1", true)}));
    ASSERT_EQ(ids(store->addressItems.get()), (std::vector<std::string>{"1*"}));

    std::vector<std::string> heard;
    core::Lifetime lifetime;
    // Subscribing delivers the current value at once, which is why "list" and "default" open the
    // expected sequence.
    lifetime += store->addressItems.subscribe([&](const Items& items) { heard.push_back(items ? "list" : "nil"); });
    lifetime += store->defaultAddressItem.subscribe([&](const auto& item) { heard.push_back(item ? "default" : "no default"); });
    server.clearRequests();
    WUser::sharedInstance()->logout(); // the sign-out itself empties the store
    store->updateAddressItem();
    store->updateAddressItem();
    // Sign-out and each of the two updateAddressItem calls set both values, giving three nil / no
    // default pairs even though nothing changed after the first.
    EXPECT_EQ(heard, (std::vector<std::string>{"list", "default", "nil", "no default", "nil", "no default", "nil", "no default"}))
        << "every assignment is heard";
    settle();
    EXPECT_TRUE(server.requests().empty());

    bool reported = false;
    // While signed out, an explicit load still reaches the server, and the stub left by loaded
    // still answers with "1*".
    store->getAllAddressWithBlock([&](const Items& items) { reported = true; EXPECT_EQ(ids(items), (std::vector<std::string>{"1*"})); });
    settle();
    EXPECT_TRUE(reported);
    ASSERT_EQ(server.requests("course", commercetest::kAddressList).size(), 1u);
    EXPECT_TRUE(server.requests("course", commercetest::kAddressList)[0].params.empty()) << "no common parameters";
}

TEST_F(LMAddressManagerTest, LoadRepliesReplaceTheListOnlyOnSuccessOne)
{
    struct Case {
        const char* name;
        Reply reply;
        std::vector<std::string> list; // after the reply; the list before is {"9*"}
        const char* defaultId;
        bool reported; // a list reported to the block
    };
    // Flags given as absent, "true", 1, "0" and true yield 1, 2*, 3*, 4, 5*: the text "0" is not a
    // flag, and the default is the first flagged record, "2".
    const core::Json defaults = core::Json::array({addressJson("1"), addressJson("2", "true"), addressJson("3", 1), addressJson("4", "0"), addressJson("5", true)});
    const Case cases[] = {
        {"flags in every form; the first marked is the default", Reply::json({{"success", 1}, {"result", defaults}}),
         {"1", "2*", "3*", "4", "5*"}, "2", true},
        {"success 2 is a failure", Reply::json({{"success", 2}, {"result", defaults}}), {"9*"}, "9", false},
        {"success as text, empty list", Reply::json({{"success", "1"}, {"result", core::Json::array()}}), {}, "-", true},
        {"no reply", Reply::text("oops", "text/plain", 500), {"9*"}, "9", false},
    };
    auto store = loaded(core::Json::array({addressJson("9", true)}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first resets the list to {"9*"}, so a list left unchanged after a failure can
        // be told apart from one replaced.
        server.reply("GET", "course", commercetest::kAddressList, Reply::json({{"success", 1}, {"result", {addressJson("9", true)}}}));
        store->getAllAddressWithBlock(nullptr);
        settle();

        server.reply("GET", "course", commercetest::kAddressList, c.reply);
        std::optional<Items> reported;
        // The default's observer sees the new list already in place.
        std::vector<std::string> listAtDefault;
        core::Lifetime lifetime;
        // The observer also fires on subscribe, so in failure cases, where the default never
        // changes, it records the old list {"9*"}.
        lifetime += store->defaultAddressItem.subscribe([&](const auto&) { listAtDefault = ids(store->addressItems.get()); });
        store->getAllAddressWithBlock([&](const Items& items) { reported = items; });
        settle();
        ASSERT_TRUE(reported);
        // The block is called in every case, but only a success gives it a list, even an empty
        // one.
        EXPECT_EQ(reported->has_value(), c.reported);
        EXPECT_EQ(ids(store->addressItems.get()), c.list);
        EXPECT_EQ(listAtDefault, c.list);
        const auto def = store->defaultAddressItem.get();
        EXPECT_EQ(def ? def->addressId : "-", c.defaultId);
    }
}

TEST_F(LMAddressManagerTest, ASuccessWithoutAListClearsItAndReportsNothing)
{
    auto store = loaded(core::Json::array({addressJson("1", true)}));
    // A success with no "result" clears both list and default rather than keeping the old ones,
    // and the block gets no list.
    server.reply("GET", "course", commercetest::kAddressList, Reply::json({{"success", 1}}));
    bool called = false;
    store->getAllAddressWithBlock([&](const Items& items) { called = true; EXPECT_FALSE(items); });
    settle();
    EXPECT_TRUE(called);
    EXPECT_FALSE(store->addressItems.get());
    EXPECT_FALSE(store->defaultAddressItem.get());
    EXPECT_FALSE(store->getAddressById("1"));
}

// Learner A's load answers late: after A signed out, or after A signed out and B signed in. The
// store stays empty, so A's default can never be the one B's paid sign-up sends.
TEST_F(LMAddressManagerTest, ALoadReplySentBeforeASignInChangeIsDropped)
{
    for (bool nextSignsIn : {false, true}) {
        SCOPED_TRACE(nextSignsIn ? "then B signs in" : "signed out");
        auto store = loaded(core::Json::array({addressJson("1", true)}));
        store->getAllAddressWithBlock(nullptr);
        settle();
        ASSERT_TRUE(store->defaultAddressItem.get());
        // Only the next list request is stalled (count 1), so the load sent when B signs in is
        // answered normally.
        server.injectFault("course", lmdemo::Fault::stall(), 1, commercetest::kAddressList);
        const size_t asked = server.requests("course", commercetest::kAddressList).size();
        std::optional<Items> reported;
        store->getAllAddressWithBlock([&](const Items& items) { reported = items; });
        // The request must be held at the server before the release, however slow the machine.
        holdClockUntil([&] { return server.requests("course", commercetest::kAddressList).size() > asked; });
        WUser::sharedInstance()->logout();
        store->updateAddressItem();
        if (nextSignsIn) {
            // Stubbed before B signs in, so the load that sign-in sends returns B's list.
            server.reply("GET", "course", commercetest::kAddressList, Reply::json({{"success", 1}, {"result", core::Json::array({addressJson("2", true)})}}));
            WUser::sharedInstance()->setUserID(core::Json("20260002"));
        }
        server.release();
        settle();
        ASSERT_TRUE(reported);
        // The block still runs when the stale reply arrives, but with no list.
        EXPECT_FALSE(*reported) << "no list reported";
        if (nextSignsIn) {
            EXPECT_EQ(ids(store->addressItems.get()), (std::vector<std::string>{"2*"})) << "B's own list, loaded at B's sign-in";
            continue;
        }
        EXPECT_FALSE(store->addressItems.get());
        EXPECT_FALSE(store->defaultAddressItem.get());
    }
}

TEST_F(LMAddressManagerTest, SetDefaultSendsTheRecordAndMovesTheFlagByIdentity)
{
    // Two records with the same content: only the very object chosen becomes the default.
    core::Json twin = addressJson("2");
    auto store = loaded(core::Json::array({addressJson("1", true), twin, twin}));
    // The copied vector shares the stored items, so editing items[1] edits the record the store
    // holds.
    auto items = *store->addressItems.get();
    // A quote and a backslash in the name test escaping in the serialised record.
    items[1]->name = "王\"小\\明";
    // Here success 2 counts as done, unlike the list load, which needs success to equal 1.
    server.reply("GET", "course", commercetest::kAddressUpdate, Reply::json({{"success", 2}}));

    std::optional<std::pair<bool, Items>> result;
    store->setDefaultAddress(items[1], [&](bool ok, const Items& list) { result.emplace(ok, list); });
    settle();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->first) << "any success but 0 counts";
    // The flag moves to index 1 by identity: index 2 has identical content but stays unflagged,
    // and the old default "1" loses its flag.
    EXPECT_EQ(ids(result->second), (std::vector<std::string>{"1", "2*", "2"}));
    EXPECT_EQ(store->defaultAddressItem.get(), items[1]) << "the sign-up form sends the new default";

    auto sent = server.requests("course", commercetest::kAddressUpdate).at(0);
    EXPECT_EQ(sent.param("setDefault"), "true");
    // addressInfo is sent with keys in alphabetical order, " : " separators and the edited name
    // escaped.
    const std::string info = sent.param("addressInfo");
    EXPECT_EQ(info, R"({"address" : "中关村大街2号", "area" : "北京市", "city" : "海淀区", "id" : "2", "mobile" : "13800138002", )"
                    R"("name" : "王\"小\\明", "province" : "北京"})");
    EXPECT_EQ(core::asText(core::at(*core::parseJson(info), "name")), "王\"小\\明") << "a quote cannot end the value early";

    // Refusals: success 0, no success field, and a status-0 empty reply. Each reports false with
    // no list and leaves the flags as they were.
    for (Reply refused : {Reply::json({{"success", 0}}), Reply::json({{"result", 1}}), Reply::text("", "text/plain", 0)}) {
        server.reply("GET", "course", commercetest::kAddressUpdate, refused);
        result.reset();
        store->setDefaultAddress(items[0], [&](bool ok, const Items& list) { result.emplace(ok, list); });
        settle();
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->first);
        EXPECT_FALSE(result->second);
        EXPECT_EQ(ids(store->addressItems.get()), (std::vector<std::string>{"1", "2*", "2"})) << "flags unchanged";
    }
}

TEST_F(LMAddressManagerTest, DeleteReportsWhatTheServerSaidAndLeavesTheList)
{
    auto store = loaded(core::Json::array({addressJson("1", true), addressJson("2")}));
    struct Case {
        Reply reply;
        bool ok;
    };
    Reply dropped = Reply::json({{"success", 1}});
    // With dropAfter set to 0 this reply is expected to count as a failure, even though its body
    // says success 1.
    dropped.dropAfter = 0;
    // The text "3" counts as success like any nonzero value, while an empty object fails.
    for (const auto& c : {Case{Reply::json({{"success", 1}}), true}, Case{Reply::json({{"success", "3"}}), true},
                          Case{Reply::json({{"success", 0}}), false}, Case{Reply::json(core::Json::object()), false}, Case{dropped, false}}) {
        server.reply("GET", "course", commercetest::kAddressDelete, c.reply);
        std::optional<bool> ok;
        store->deleteAddress("2", [&](bool done) { ok = done; });
        settle();
        ASSERT_TRUE(ok);
        EXPECT_EQ(*ok, c.ok) << c.reply.body;
    }
    EXPECT_EQ(server.requests("course", commercetest::kAddressDelete).back().param("addressId"), "2");
    // Delete never edits the local list: after five deletes of "2" both records remain, and lookup
    // by id returns the stored object itself.
    EXPECT_EQ(ids(store->addressItems.get()), (std::vector<std::string>{"1*", "2"}));
    EXPECT_EQ(store->getAddressById("2"), store->addressItems.get()->at(1));
}

TEST(LMAddressRecordsTest, DescAddressWritesTenStringMembersAndTheOrderAddressKeepsItsId)
{
    // Keys "addressId" and "isDefault" are also given and are ignored: the id comes only from
    // "id", so the number 42 becomes "42", and the flag comes from "default".
    auto item = WObject::create<LMAddressCellItem>(
        {{"id", 42}, {"name", "张三"}, {"mobile", "13912345678"}, {"province", "上海"}, {"area", "上海市"}, {"city", "浦东新区"},
         {"address", "世纪大道100号"}, {"default", "true"}, {"isDefault", false}, {"addressId", "x"}});
    EXPECT_EQ(item->addressId, "42") << "only \"id\" names the identifier";
    EXPECT_TRUE(item->isDefault.get());
    // descAddress writes its fields in a fixed order, with zip and time empty and the flag as "1".
    EXPECT_EQ(item->descAddress(), R"({"address":"世纪大道100号", "area":"上海市", "city":"浦东新区", "name":"张三", "province":"上海", )"
                                   R"("zip":"", "default":"1", "id":"42", "mobile":"13912345678", "time":""})");
    EXPECT_EQ(item->cellClass(), "LMAddressCell");

    // LMAddress reads the same "id" and "default" keys into its own fields.
    auto address = WObject::create<LMAddress>({{"id", "7"}, {"default", true}, {"name", "李四"}});
    EXPECT_EQ(address->id, "7");
    EXPECT_TRUE(address->isDefault);
    EXPECT_EQ(address->name, "李四");
}
