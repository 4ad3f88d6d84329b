#include <atomic>

#include "app/commerce/LMFreeSubmitViewController.h"
#include "app/commerce/LMPurchaseCourseViewController.h"
#include "app/commerce/LMSubmitBtnCellItem.h"
#include "platform/ui/NavigationController.h"
#include "testing/SignUpTestSupport.h"

using signuptest::Json;

namespace {

class LMSubmitFormViewControllerTest : public signuptest::SignUpTest {
protected:
    // The site signs a course up once: the first submission is taken, later ones are refused
    // with its own words, as the platform answers them. With hold, each answer waits for release().
    void serveSignUps(const std::string& method, const std::string& path, const Json& taken, const Json& again, bool hold)
    {
        auto count = std::make_shared<std::atomic<int>>(0);
        server.route(method, "course", path, [=](const lmdemo::RecordedRequest&) {
            lmdemo::Reply reply = lmdemo::Reply::json((*count)++ == 0 ? taken : again);
            if (hold)
                reply.holdAfter = 0;
            return reply;
        });
    }
};

} // namespace

TEST_F(LMSubmitFormViewControllerTest, TwoTapsOnConfirmWithin50msSendOneSignUp)
{
    struct Case {
        const char* name;
        const char* route;
        const char* method;
        const char* path;
        Json taken, again;
        bool answerFirst; // the first answer is in before the second tap; else it is held
        size_t sent;
        const char* hint;
    };
    const Json paidTaken = {{"status", 1}, {"error", ""}}, paidAgain = {{"status", 0}, {"error", "您已报名该课程"}};
    const Json freeTaken = {{"success", 1}, {"info", ""}}, freeAgain = {{"success", 0}, {"info", "您已报名该课程"}};
    const Json refused = {{"status", 0}, {"error", "名额已满"}};
    const Case cases[] = {
        {"paid, answer on its way", "lm://purchase", "GET", "/course/app/appPaySubmit.json", paidTaken, paidAgain, false, 1, "报名成功"},
        {"paid, answer in", "lm://purchase", "GET", "/course/app/appPaySubmit.json", paidTaken, paidAgain, true, 1, "报名成功"},
        {"free, answer on its way", "lm://freeSubmit", "POST", "/pay/freeSubmit/1024.json", freeTaken, freeAgain, false, 1, "报名成功"},
        {"free, answer in", "lm://freeSubmit", "POST", "/pay/freeSubmit/1024.json", freeTaken, freeAgain, true, 1, "报名成功"},
        // A refused form takes the next tap: it is a new confirmation.
        {"paid, refused", "lm://purchase", "GET", "/course/app/appPaySubmit.json", refused, refused, true, 2, "名额已满"},
    };
    setBalance(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        serveSignUps(c.method, c.path, c.taken, c.again, !c.answerFirst);
        completed = 0;
        const auto form = open<LMSubmitFormViewController>(c.route, signuptest::summary(false, 30));
        ASSERT_TRUE(form);
        auto nav = form->navigationController();
        auto cell = ui.find<LMSubmitBtnCell>();
        ASSERT_TRUE(cell);
        auto queue = LMHTTPManager::baseManager()->client()->operationQueue();
        const auto answered = [&] { return c.answerFirst ? queue->operationCount() == 0 : !server.requests("course", c.path).empty(); };
        ASSERT_TRUE(ui.doubleTap(cell->submitBtn(), 0.05, answered));
        server.release();
        settle([&] { return !server.requests("course", c.path).empty(); });
        EXPECT_EQ(server.requests("course", c.path).size(), c.sent);
        EXPECT_EQ(hint(*form), c.hint);
        advance(1);
        ui.playFramesUntilIdle();
        EXPECT_EQ(completed, c.sent == 1 ? 1 : 0);
        if (nav->topViewController() == form) {
            ASSERT_TRUE(ui.tapBack());
        }
        ui.playFramesUntilIdle();
    }
}
