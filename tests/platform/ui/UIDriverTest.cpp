/*
 * Drives small screens through lmtest::UIDriver the way a user would: it taps text or table rows,
 * types into fields, plays animation frames until the screen comes to rest, dumps the view tree
 * and writes the window as a PNG. Each test builds its own window and makes it key before it
 * creates the driver. The later tests pin down how waits give up. A wait on animations runs on
 * virtual time, and a wait while core::PendingWork is still out runs on real time. gtest reports
 * each give-up at the line that waited: nonfatally for the driver's waits and fatally for the
 * fixture's holdClockUntil. The last test checks that virtual time stands still while a reply is
 * out.
 */
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include "platform/core/PendingWork.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

using namespace ui;

namespace {

// A course page: a title, a name field and a sign-up button that confirms in the label.
class CourseScreen : public ViewController {
public:
    // Public so the test can read the label's text after the tap; the controller's shared_ptr
    // members own the label and the field.
    std::shared_ptr<Label> status = std::make_shared<Label>(Rect{20, 100, 335, 30});
    std::shared_ptr<TextField> name = std::make_shared<TextField>(Rect{20, 150, 335, 36});

    void viewDidLoad() override
    {
        setTitle("课程详情");
        // RectEdge::None keeps the view laid out below the navigation bar rather than under it, so
        // the subview frames below are measured from the bar's lower edge.
        setEdgesForExtendedLayout(RectEdge::None);
        view()->setBackgroundColor(Color::white());
        status->setText("未报名");
        name->setPlaceholder("姓名");
        name->setBorderStyle(TextBorderStyle::Line);
        auto signUp = Button::make();
        signUp->setTitle("报名", ControlState::Normal);
        signUp->setBackgroundColor(Color::hex(0x09BC64));
        signUp->setFrame({20, 220, 335, 44});
        // The action holds weak references, so the button stored in the view does not also own the
        // label and field that the controller already owns.
        std::weak_ptr<Label> label = status;
        std::weak_ptr<TextField> field = name;
        signUp->addAction(ControlEvent::TouchUpInside, [label, field](Control&) {
            // The new label text is the fixed prefix followed by whatever the field holds at the
            // moment of the tap, which the test expects to be the typed name.
            label.lock()->setText("已报名：" + field.lock()->text());
        });
        // Added in this order, so later subviews are drawn above earlier ones; none of the three
        // frames overlap.
        for (auto v : std::initializer_list<std::shared_ptr<View>>{status, name, signUp})
            view()->addSubview(v);
    }
};

class HomeScreen : public ViewController {
public:
    void viewDidLoad() override
    {
        setTitle("发现课程");
        view()->setBackgroundColor(Color::white());
        auto next = Button::make();
        next->setTitle("查看课程", ControlState::Normal);
        next->setTitleColor(Color::hex(0x09BC64), ControlState::Normal);
        next->setFrame({20, 300, 335, 44});
        // Captures this, which the push needs to reach the navigation controller; the push is
        // animated, and the test relies on taps being refused until it ends.
        next->addAction(ControlEvent::TouchUpInside, [this](Control&) {
            navigationController()->pushViewController(std::make_shared<CourseScreen>(), true);
        });
        view()->addSubview(next);
    }
};

// Forty lessons; a tap records the row.
struct Lessons : TableViewDataSource, TableViewDelegate {
    // -1 means no row has been selected yet.
    int tapped = -1;
    // The section argument is ignored. The number of sections is not overridden, and the test
    // expects tapRow on section 1 to fail.
    int numberOfRowsInSection(TableView&, int) override { return 40; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        // A new cell is built only when the table has no reusable "lesson" cell to hand back.
        auto cell = table.dequeueReusableCellWithIdentifier("lesson");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "lesson");
        // Rows are zero-based, so row 30 shows lesson 31, which is the text the tap test looks for
        // once the row has been brought into view.
        cell->textLabel()->setText("第" + std::to_string(path.row + 1) + "课");
        return cell;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& path) override { tapped = path.row; }
};

// home() and holdClockUntil, which the tests call unqualified, come from this fixture's
// lmtest::Fresh base.
class UIDriverTest : public lmtest::Fresh {};

} // namespace

TEST_F(UIDriverTest, WalksFromAScreenToTheNextAndDrawsIt)
{
    // The appearance is set before the navigation controller is built, so its bar uses the green
    // that the pixel check at (10, 10) expects.
    NavigationBar::appearance().barTintColor = Color::hex(0x09BC64);
    NavigationBar::appearance().titleTextAttributes.foregroundColor = Color::white();
    auto nav = std::make_shared<NavigationController>();
    nav->initWithRootViewController(std::make_shared<HomeScreen>());
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    window->setRootViewController(nav);
    lmtest::UIDriver ui;

    // The first tap starts the animated push. The second tap is made before any frame has played,
    // so it must find touches held off.
    ASSERT_TRUE(ui.tapText("查看课程"));
    EXPECT_FALSE(ui.tapText("查看课程")) << "touches are held off during the push";
    // With no argument, the wait plays frames until no animation runs. It is ASSERTed because
    // every check after it needs the pushed screen.
    ASSERT_TRUE(ui.playFramesUntilIdle());
    EXPECT_FALSE(ui.findText("查看课程")) << "the screen underneath left";
    auto course = std::dynamic_pointer_cast<CourseScreen>(nav->topViewController());
    ASSERT_TRUE(course);
    EXPECT_TRUE(ui.findText("课程详情")) << "the bar's title";
    // The name field is the only TextField in the window, so find<TextField>() must return that
    // same object.
    EXPECT_EQ(ui.find<TextField>(), course->name);

    // Typing brings the keyboard up, and it stays up; the pixel check at row 1000 relies on that.
    EXPECT_TRUE(ui.typeText(ui.find<TextField>(), "张三"));
    ASSERT_TRUE(ui.tapText("报名"));
    EXPECT_EQ(course->status->text(), "已报名：张三");
    // tapRow returns false rather than failing when no table is on screen.
    EXPECT_FALSE(ui.tapRow(0, 0)) << "no table on screen";

    const std::string tree = ui.dumpTree();
    // Each node of the dump is printed as its type, its frame as {{x, y}, {w, h}} and its text in
    // quotes.
    EXPECT_NE(tree.find("ui::Label {{20, 100}, {335, 30}} \"已报名：张三\""), std::string::npos) << tree;

    const auto png = home() / "course.png";
    ASSERT_TRUE(ui.writePNG(png));
    auto image = Image::fromFile(png);
    ASSERT_TRUE(image);
    // 750 pixels is the 375-point-wide screen at scale 2.
    EXPECT_EQ(image->pixelWidth(), 750);
    EXPECT_EQ(image->pixel(10, 10).rgbHex(), 0x09BC64u) << "the bar";
    // 2 × (64 + 220 + 5) = 578 device rows. The 220 is the button's y in the view, and 5 more
    // points lands inside its 44-point height. x 60 is 30 points, inside the button's 20..355.
    EXPECT_EQ(image->pixel(60, 2 * (64 + 220 + 5)).rgbHex(), 0x09BC64u) << "the button";
    // 850 / 2 = 425 points, below the button's bottom at 264 points in the view.
    EXPECT_EQ(image->pixel(10, 850).rgbHex(), 0xFFFFFFu) << "the page";
    // 1000 / 2 = 500 points down, where the keyboard is still drawn.
    EXPECT_NE(image->pixel(10, 1000).rgbHex(), 0xFFFFFFu) << "the keyboard, still up for the field";
    // For a look by eye: LM_KEEP_PNG=/tmp/course.png.
    if (const char* keep = std::getenv("LM_KEEP_PNG")) {
        std::error_code ec;
        // The error_code overload reports a failed copy in ec rather than throwing, so the copy
        // cannot fail the test.
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing, ec);
    }

    // Back by the bar's back button.
    ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
    ASSERT_TRUE(ui.playFramesUntilIdle());
    // The root controller is the front of the stack, so the pop left only it.
    EXPECT_EQ(nav->topViewController(), nav->viewControllers().front());
    EXPECT_TRUE(ui.findText("查看课程"));
}

// The table fills the window and has 40 rows. Row 30 starts out below the screen, so tapRow must
// scroll it into view before it taps.
TEST_F(UIDriverTest, TapsATableRowOutOfView)
{
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto lessons = std::make_shared<Lessons>();
    auto table = std::make_shared<TableView>(window->bounds());
    table->setDataSource(lessons);
    table->setDelegate(lessons);
    window->addSubview(table);
    lmtest::UIDriver ui;

    EXPECT_FALSE(ui.findText("第31课")) << "below the screen";
    // The tap reaches the delegate, which records row 30, and it leaves the row visible for the
    // findText after it.
    ASSERT_TRUE(ui.tapRow(0, 30));
    EXPECT_EQ(lessons->tapped, 30);
    EXPECT_TRUE(ui.findText("第31课"));
    // Row 40 lies past the last row, 39, and section 1 past the only section; both taps are
    // refused without a test failure.
    EXPECT_FALSE(ui.tapRow(0, 40));
    EXPECT_FALSE(ui.tapRow(1, 0));
}

TEST_F(UIDriverTest, AWaitThatGivesUpFailsTheTestWhereItWaitedSayingWhatFor)
{
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto fading = std::make_shared<View>(Rect{0, 0, 100, 100});
    window->addSubview(fading);
    // The fade takes 5 seconds of virtual time, longer than the first wait's 1-second limit.
    View::animate(5, [&] { fading->setAlpha(0); });
    lmtest::UIDriver ui;

    // A fade longer than the watchdog: one failure, at the line that waited.
    ::testing::TestPartResultArray failures;
    // The line after the assignment is the wait's line, so the reported failure location can be
    // compared with it.
    int line = 0;
    {
        ::testing::ScopedFakeTestPartResultReporter catching(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                             &failures);
        line = __LINE__ + 1;
        // The wait returns false and records exactly one nonfatal failure here, which the reporter
        // above catches instead of this test.
        EXPECT_FALSE(ui.playFramesUntilIdle(1));
    }
    // ASSERTed because GetTestPartResult(0) below needs the entry to exist.
    ASSERT_EQ(failures.size(), 1);
    const auto& failure = failures.GetTestPartResult(0);
    EXPECT_TRUE(failure.nonfatally_failed());
    EXPECT_THAT(failure.file_name(), ::testing::EndsWith("UIDriverTest.cpp"));
    EXPECT_EQ(failure.line_number(), line);
    EXPECT_THAT(failure.message(), ::testing::HasSubstr("animations still running after 1 s of virtual time"));

    // A wait that may give up does so quietly; one long enough sees the fade end.
    EXPECT_FALSE(ui.tryPlayFramesUntilIdle(1));
    EXPECT_TRUE(ui.playFramesUntilIdle(5));
    EXPECT_EQ(fading->alpha(), 0);

    // Work still on its way back (a reply) holds a wait in real time, and fails it the same way,
    // naming what is still out.
    {
        // Each handle keeps its work counted as out until the handle is destroyed at the closing
        // brace. The messages list the names in the order the work started.
        auto reply = core::PendingWork::start("HTTP GET /course.json");
        auto drawing = core::PendingWork::start("label drawing");
        // While work is out, the limit is counted in real seconds, not in virtual time.
        EXPECT_NONFATAL_FAILURE(ui.playFramesUntilIdle(0.05), "work still out after 0.05 s: HTTP GET /course.json, label drawing");
        EXPECT_FALSE(ui.tryPlayFramesUntilIdle(0.05));
        EXPECT_NONFATAL_FAILURE(ui.playFramesUntil([] { return false; }, 0.05),
                                "its condition did not hold within 0.05 real seconds; still out: HTTP GET /course.json, label drawing");
    }
    // Both handles are gone by now, so nothing is out and the default wait succeeds.
    EXPECT_TRUE(ui.playFramesUntilIdle());

    // With nothing out, the message for a condition that never holds has no list of work still
    // out.
    EXPECT_NONFATAL_FAILURE(ui.playFramesUntil([] { return false; }, 0.05), "its condition did not hold within 0.05 real seconds");
    EXPECT_FALSE(ui.tryPlayFramesUntil([] { return false; }, 0.05));
    // A zero limit still succeeds when the condition already holds on its first check.
    EXPECT_TRUE(ui.playFramesUntil([] { return true; }, 0));
}

// Waits inside a helper report their give-up at the test's line, not the helper's.
TEST_F(UIDriverTest, AGiveUpInsideAHelperIsReportedAtTheCallerAndAFixtureWaitStopsTheTest)
{
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto field = std::make_shared<TextField>(Rect{20, 150, 335, 36});
    window->addSubview(field);
    auto fading = std::make_shared<View>(Rect{0, 300, 100, 100});
    window->addSubview(fading);
    lmtest::UIDriver ui;

    ::testing::TestPartResultArray failures;
    // Line markers that the failures must report, one for each kind of wait.
    int typedAt = 0, waitedAt = 0;
    bool wentOn = false;
    {
        ::testing::ScopedFakeTestPartResultReporter catching(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                             &failures);
        // The screen never comes to rest after the tap on the field: no keys, and a failure here.
        View::animate(60, [&] { fading->setAlpha(0); });
        typedAt = __LINE__ + 1;
        // typeText taps the field and then waits for the screen to rest. The 60-second fade
        // outlasts that wait's 10-second limit, so no keys are typed and a nonfatal failure is
        // recorded here.
        EXPECT_FALSE(ui.typeText(field, "张三"));
        EXPECT_EQ(field->text(), "");
        try {
            waitedAt = __LINE__ + 1;
            // The fixture's wait gives up fatally and stops the test. The catch absorbs the way it
            // stops, so the checks below can still run, and wentOn shows whether the next line was
            // reached.
            holdClockUntil([] { return false; }, 0.05);
            wentOn = true;
        } catch (...) {
        }
    }
    EXPECT_FALSE(wentOn) << "the test stops at a fixture's wait that gave up";
    // One failure from typeText and one from the fixture's wait, both reported at the test's own
    // lines.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures.GetTestPartResult(0).line_number(), typedAt);
    EXPECT_THAT(failures.GetTestPartResult(0).message(), ::testing::HasSubstr("animations still running after 10 s"));
    EXPECT_EQ(failures.GetTestPartResult(1).line_number(), waitedAt);
    EXPECT_TRUE(failures.GetTestPartResult(1).fatally_failed());
    EXPECT_THAT(failures.GetTestPartResult(1).file_name(), ::testing::EndsWith("UIDriverTest.cpp"));
    EXPECT_THAT(failures.GetTestPartResult(1).message(), ::testing::HasSubstr("did not hold within 0.05 real seconds"));
}

TEST_F(UIDriverTest, AWaitKeepsTheClockStillWhileAReplyIsOnItsWay)
{
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto fading = std::make_shared<View>(Rect{0, 0, 100, 100});
    window->addSubview(fading);
    // A 30-second fade gives the wait animations to play frames for, if virtual time were allowed
    // to move.
    View::animate(30, [&] { fading->setAlpha(0); });
    lmtest::UIDriver ui;

    // A request with its time-out on the loop's clock, whose reply comes back from a worker only
    // after the wait has taken some turns: however many, the time-out must not pass meanwhile.
    bool timedOut = false, replied = false;
    // A one-shot timer 0.1 s away on the loop's clock. If frames advanced virtual time during the
    // wait, it would fire before the reply.
    auto timeout = core::Timer::schedule(0.1, false, [&](core::Timer&) { timedOut = true; });
    // Saved so the test can check that the clock has not moved at all.
    const core::Seconds start = core::now();
    std::atomic<int> turns = 0;
    // The pending handle moves into the worker. The worker spins until the condition has been
    // checked 20 times, posts the reply to the main loop and only then releases the work, so the
    // reply is queued before nothing is left out.
    std::thread worker([&, pending = core::PendingWork::start("a reply")]() mutable {
        while (turns < 20)
            std::this_thread::yield();
        core::RunLoop::main().post([&] { replied = !timedOut; });
        pending.reset();
    });
    // No limit is given, so the driver's default applies.
    const bool met = ui.playFramesUntil([&] {
        ++turns;
        return replied || timedOut;
    });
    // If the wait returned before 20 turns, the worker is still spinning, and join would never
    // return without this.
    turns = 20; // a wait that ended early lets the worker go
    worker.join();
    EXPECT_TRUE(met);
    EXPECT_TRUE(replied) << "the reply came back before its time-out";
    // Exact equality: the wait took all of its turns without the clock moving.
    EXPECT_EQ(core::now(), start) << "no frame passed while the reply was out";

    // With nothing on its way, the wait runs the animation to its end.
    EXPECT_TRUE(ui.playFramesUntil([] { return !Animator::shared().isAnimating(); }));
    EXPECT_GE(core::now() - start, 30);
}
