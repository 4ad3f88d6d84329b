#include <atomic>

#include "app/commerce/LMFreeSubmitViewController.h"
#include "app/commerce/LMPurchaseCourseViewController.h"
#include "app/commerce/LMSubmitBtnCellItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "testing/LeaveScreen.h"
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

namespace {

enum class Way { Back, Escape, Drag, DragPutBack };

struct LeaveCase {
    Way way;
    core::Seconds at; // after "报名成功"; for a drag, when the finger lifts
};

} // namespace

// The form closes itself a second after "报名成功". A learner leaving it by then, however, takes
// one screen away, the course detail under it stays, and the detail hears of the sign-up once. A
// drag back lasts half a second, and the form's own close may fall due while it is held.
TEST_F(LMSubmitFormViewControllerTest, LeavingAroundTheCloseAfterASignUpTakesOneScreen)
{
    const struct Form {
        const char* route;
        const char* method;
        const char* path;
        Json taken;
    } forms[] = {{"lm://freeSubmit", "POST", "/pay/freeSubmit/1024.json", {{"success", 1}, {"info", ""}}},
                 {"lm://purchase", "GET", "/course/app/appPaySubmit.json", {{"status", 1}, {"error", ""}}}};
    std::vector<LeaveCase> cases;
    for (core::Seconds at : {0.25, 0.5, 0.8}) {
        cases.push_back({Way::Back, at});
        cases.push_back({Way::Escape, at});
    }
    for (core::Seconds at : {0.25, 0.5, 0.8, 1.0, 1.2})
        cases.push_back({Way::Drag, at});
    // Held over the close and let go short: the form goes back, then closes itself.
    cases.push_back({Way::DragPutBack, 1.2});
    setBalance(100);
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(WNavigator::navigator()->rootViewController());
    ASSERT_TRUE(nav);
    for (const auto& form : forms)
        for (const auto& c : cases) {
            const char* names[] = {"back", "Escape", "drag", "drag put back"};
            SCOPED_TRACE(std::string(form.route) + " " + names[int(c.way)] + " at " + std::to_string(c.at) + " s");
            server.reply(form.method, "course", form.path, lmdemo::Reply::json(form.taken));
            URLAction::open("lm://courseDetail?courseId=1024");
            ui.playFramesUntilIdle();
            const auto detail = nav->topViewController();
            completed = 0;
            const auto screen = open<LMSubmitFormViewController>(form.route, signuptest::summary(false, 30));
            ASSERT_TRUE(screen);
            ASSERT_EQ(nav->viewControllers().size(), 3u) << "the root, the detail and the form";
            screen->hideLoading(false);
            advance(0.6);
            ASSERT_TRUE(ui.tap(ui.find<LMSubmitBtnCell>()->submitBtn()));
            // Times count from the frame "报名成功" shows in.
            ASSERT_TRUE(ui.playFramesUntil([&] { return hint(*screen) == "报名成功"; }));
            const core::Seconds success = core::now();
            auto window = ui.window();
            switch (c.way) {
            case Way::Back:
                advance(c.at);
                ASSERT_TRUE(ui.tapBack());
                break;
            case Way::Escape:
                advance(c.at);
                ASSERT_TRUE(lmtest::leaveScreen(ui, lmtest::Leave::Escape));
                break;
            case Way::Drag:
            case Way::DragPutBack: {
                // Down at the left edge, across the screen (or a little way) in half a second, let go.
                const core::Seconds down = std::max(0.05, c.at - 0.5);
                const double stride = c.way == Way::Drag ? 30 : 6;
                advance(down);
                window->sendTouch(ui::TouchPhase::Began, {2, 300});
                for (int step = 1; step <= 10; ++step) {
                    advance(success + down + (c.at - down) * step / 10 - core::now());
                    window->sendTouch(ui::TouchPhase::Moved, {2 + stride * step, 300});
                }
                // Its close may have fallen due: the form stays under the finger until let go.
                EXPECT_TRUE(nav->topViewController() == screen);
                EXPECT_GT(screen->view()->frame().x(), 0) << "dragged";
                window->sendTouch(ui::TouchPhase::Ended, {2 + stride * 10, 300});
                break;
            }
            }
            ui.playFramesUntilIdle();
            advance(1.5);
            ui.playFramesUntilIdle();
            EXPECT_EQ(nav->viewControllers().size(), 2u);
            EXPECT_TRUE(nav->topViewController() == detail) << "the detail is shown";
            EXPECT_EQ(completed, 1) << "the detail hears of the sign-up once";
            server.clearRequests();
            nav->popToRootViewControllerAnimated(false);
            ui.playFramesUntilIdle();
        }
}
