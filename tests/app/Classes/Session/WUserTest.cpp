/*
 * Tests the shared user's sign-in state and the three ways it is observed. observeIsLogined
 * replays the current flag on subscribe and then every announcement. isLoginedSignal gives the
 * current flag and then only real changes. observeUserName hears every name announcement. The
 * tests also cover filling the user from a server reply, a sign-in written straight to user
 * defaults, and the order of steps in logout.
 */
#include <vector>

#include "app/Classes/Session/WUser.h"
#include "platform/core/UserDefaults.h"
#include "testing/Fresh.h"

class WUserTest : public lmtest::Fresh {
protected:
    std::shared_ptr<WUser> user = WUser::sharedInstance();
};

TEST_F(WUserTest, UserStatusReplyFillsNonEmptyFieldsAndSetsTheIdLast)
{
    user->setUserName("旧名字");
    std::vector<std::string> seenAtSignIn;
    // skip(1) drops the value replayed on subscribe, so the callback runs only at the sign-in that
    // the reply causes.
    auto sub = user->observeIsLogined().skip(1).subscribe([&](bool v) {
        seenAtSignIn = {v ? "in" : "out", user->userName(), user->cellphone(), user->userIcon()};
    });

    user->updateWithDictionary(core::Json::parse(
        R"({"nickname": "", "mobile": 13800138000, "avatar": "http://img.test/a.png?x=1", "id": 1024})"));

    // At sign-in the old name is still there because an empty nickname is ignored. The numeric
    // mobile is already text, and the avatar, which has a query, gets its size parameters joined
    // with &. All of this is visible because the id is set last.
    EXPECT_EQ(seenAtSignIn, (std::vector<std::string>{"in", "旧名字", "13800138000", "http://img.test/a.png?x=1&w=100&h=100"}));
    EXPECT_EQ(user->userID(), "1024");
    // userID() returns text, while the stored default keeps the number from the reply.
    EXPECT_TRUE(core::UserDefaults::standard().objectForKey("userid").is_number()) << "the id is stored as given";

    // No id: the sign-in state is left alone.
    user->updateWithDictionary(core::Json::parse(R"({"nickname": "新名字"})"));
    EXPECT_EQ(user->userName(), "新名字");
    EXPECT_TRUE(user->isLogined());
}

TEST_F(WUserTest, SilentWriteSignsInWithoutTellingObservers)
{
    std::vector<bool> seen;
    auto sub = user->observeIsLogined().subscribe([&](bool v) { seen.push_back(v); });
    core::UserDefaults::standard().setObject("77", "userid"); // as the account client writes it
    EXPECT_TRUE(user->isLogined());
    // Writing the id straight to user defaults makes isLogined true, but the observer heard only
    // the value replayed on subscribe.
    EXPECT_EQ(seen, (std::vector<bool>{false}));
    // A later observer starts from what is stored.
    std::vector<bool> later;
    auto laterSub = user->observeIsLogined().subscribe([&](bool v) { later.push_back(v); });
    EXPECT_EQ(later, (std::vector<bool>{true}));
    EXPECT_EQ(seen, (std::vector<bool>{false}));
}

TEST_F(WUserTest, SignalGivesTheFlagAtOnceThenOnlyRealChangesWhileObserversHearEveryAnnouncement)
{
    user->setUserID(core::Json("1"));
    std::vector<bool> signal;
    std::vector<bool> kvo;
    std::vector<std::string> names;
    auto a = user->isLoginedSignal().subscribe([&](bool v) { signal.push_back(v); });
    auto b = user->observeIsLogined().subscribe([&](bool v) { kvo.push_back(v); });
    auto c = user->observeUserName().subscribe([&](const std::string& v) { names.push_back(v); });

    user->setUserID(core::Json("2")); // still signed in
    user->logout();
    user->logout(); // already signed out

    // The signal gives true on subscribe and then a single false: switching ids keeps the user
    // signed in, and the second logout changes nothing.
    EXPECT_EQ(signal, (std::vector<bool>{true, false}));
    // Here every announcement counts: the replayed true, the id change, and both logouts.
    EXPECT_EQ(kvo, (std::vector<bool>{true, true, false, false}));
    // One empty name is replayed on subscribe, and each of the two logouts announces it again.
    EXPECT_EQ(names, (std::vector<std::string>{"", "", ""})) << "each sign-out announces the name again";
    EXPECT_EQ(user->cellphone(), "");
    EXPECT_TRUE(core::UserDefaults::standard().objectForKey("username").is_null());
}

TEST_F(WUserTest, LogoutTellsSignInObserversBeforeThePhoneIsRemoved)
{
    user->setCellphone("13800138000");
    user->setUserID(core::Json("5"));
    std::string phoneWhenSignedOut = "unset";
    // skip(1) drops the current flag, so the callback first runs at the sign-out, and by then the
    // phone number has not yet been cleared.
    auto sub = user->isLoginedSignal().skip(1).subscribe([&](bool) { phoneWhenSignedOut = user->cellphone(); });
    user->logout();
    EXPECT_EQ(phoneWhenSignedOut, "13800138000");
}
