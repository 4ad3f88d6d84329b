/*
 * Tests the course detail's row items and their cells on their own, outside any screen. Each test
 * builds a detail model from JSON with course(), hands it to an item through setDetailModel, and,
 * where drawing matters, links a cell of a fixed frame with cellFor and lays it out. The fixture
 * counts "CourseWebLoadFinished" notifications in finished, and the introduction tests wait on
 * that count, which rises by one for each page that finishes or fails. Clock-dependent checks move
 * the fixture's clock with advance and read it with m_clock. Route-opening tests map their routes
 * to RouteTarget and read its record.
 */
#include "app/Classes/Courses/LMCourseDetailImageHeaderItem.h"
#include "app/Classes/Courses/LMCourseDetailIntroduceItem.h"
#include "app/Classes/Courses/LMCourseDetailPriceItem.h"
#include "app/Classes/Courses/LMCourseDetailRows.h"
#include "app/Classes/Courses/LMCourseDetailSectionHeaderItem.h"
#include <limits>
#include "app/catalog/LMCourseDetailShareButton.h"
#include "app/Classes/Courses/LMCourseDetailTeachersItem.h"
#include "app/Classes/Courses/LMCourseDetailTimeItem.h"
#include "app/kit/WNavigator.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebDocument.h"
#include "platform/ui/WebView.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"
#include "testing/DiscoverTestSupport.h"

using catalogtest::RouteTarget;

namespace {

using Json = core::Json;

std::shared_ptr<LMCourseDetailModel> course(Json fields)
{
    return WObject::create<LMCourseDetailModel>(fields);
}

template <class Cell>
std::shared_ptr<Cell> cellFor(const std::shared_ptr<WTableViewCellItem>& item, ui::Rect frame = {0, 0, 375, 60})
{
    // The cell and the item are linked both ways before layout. layoutIfNeeded then draws from the
    // item, and the item can reach its cell.
    auto cell = std::make_shared<Cell>();
    cell->setFrame(frame);
    cell->setTableViewCellItem(item);
    item->setTableViewCell(cell);
    cell->layoutIfNeeded();
    return cell;
}

class LMCourseDetailRowsTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        // The observer is kept in m_finished so it lasts as long as the fixture. Each matching
        // notification adds one to finished.
        m_finished = core::NotificationCenter::defaultCenter().addObserver("CourseWebLoadFinished", nullptr,
                                                                          [this](const core::Notification&) { ++finished; });
    }

    // A 375 by 500 table that heightForTableView measures rows against.
    ui::TableView table{{0, 0, 375, 500}};
    int finished = 0;

private:
    core::Subscription m_finished;
};

} // namespace

TEST_F(LMCourseDetailRowsTest, TheSignUpLineCountsDownDaysAndHoursOnTheClockAndNeverBelowZero)
{
    // Deadlines are given to the model in milliseconds, as (now + seconds) * 1000.
    const double now = m_clock->now();
    struct Case {
        const char* name;
        double secondsAhead;
        const char* text;
    };
    // Whole days first, then whole hours left over, with minutes dropped. 50 h 10 min is 2 days 2
    // hours, 59 min is 0 and 0, and a deadline two hours past floors at 0 and 0.
    const Case cases[] = {{"50 h 10 min", 50 * 3600 + 600, "距报名结束还有2天2小时"},
                          {"a day", 24 * 3600, "距报名结束还有1天0小时"},
                          {"59 min", 59 * 60, "距报名结束还有0天0小时"},
                          {"2 h past", -2 * 3600, "距报名结束还有0天0小时"}};
    for (const auto& c : cases) {
        auto row = std::make_shared<LMCourseDetailTimeItem>();
        row->setDetailModel(course({{"coursestatus", 1}, {"userNum", 12}, {"registrationDeadline", (now + c.secondsAhead) * 1000}}));
        ASSERT_TRUE(row->timeAttributedString) << c.name;
        EXPECT_EQ(row->timeAttributedString->string(), c.text) << c.name;
        EXPECT_EQ(row->signUpCountAttributedString->string(), "12人已报名") << c.name;
    }
    // A deadline no integer holds is none: the line reads zero, never a wrapped count.
    for (const double deadline : {1e300, -1e300, 9.3e21, std::numeric_limits<double>::max()}) {
        auto row = std::make_shared<LMCourseDetailTimeItem>();
        row->setDetailModel(course({{"coursestatus", 1}, {"registrationDeadline", deadline}}));
        ASSERT_TRUE(row->timeAttributedString) << deadline;
        EXPECT_EQ(row->timeAttributedString->string(), "距报名结束还有0天0小时") << deadline;
    }
    // Moving the clock changes a row made afterwards.
    auto deadline = course({{"coursestatus", 1}, {"registrationDeadline", (now + 50 * 3600 + 600) * 1000}});
    // The model is made before the clock moves and the row after it. 50 h 10 min less 3 h is 47 h
    // 10 min, which reads 1 day 23 hours.
    advance(3 * 3600);
    auto later = std::make_shared<LMCourseDetailTimeItem>();
    later->setDetailModel(deadline);
    EXPECT_EQ(later->timeAttributedString->string(), "距报名结束还有1天23小时");
    // This model has no userNum, so the count line is empty.
    EXPECT_EQ(later->signUpCountAttributedString->string(), "") << "no count, no words after nothing";
}

TEST_F(LMCourseDetailRowsTest, TheSignUpLineAndCoverFollowTheCourseStatus)
{
    struct Case {
        int status;
        const char* text;
        bool countShown;
        bool overlay;
    };
    // Status 1 counts down, 2 says sign-up has ended, 4 says the course expired and shows the
    // cover's overlay, and 3 shows no time text.
    const Case cases[] = {{1, "距报名结束还有0天0小时", true, false},
                          {2, "报名已结束", true, false},
                          {4, "该过程已过期,不再提供录播", false, true},
                          {3, "", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        auto model = course({{"coursestatus", c.status}, {"userNum", "8"}});
        auto time = std::make_shared<LMCourseDetailTimeItem>();
        time->setDetailModel(model);
        auto cell = cellFor<LMCourseDetailTimeCell>(time, {0, 0, 375, 38});
        EXPECT_EQ(cell->timeLabel()->text(), c.text);
        EXPECT_EQ(!cell->signUpCountLabel()->isHidden(), c.countShown);
        // The count label stays shown for statuses 1 to 3, but only status 1 fills it.
        EXPECT_EQ(cell->signUpCountLabel()->text(), c.status == 1 ? "8人已报名" : "");

        auto cover = std::make_shared<LMCourseDetailImageHeaderItem>();
        cover->setDetailModel(model);
        auto image = cellFor<LMCourseDetailImageHeaderCell>(cover);
        EXPECT_EQ(!image->overlay()->isHidden(), c.overlay);
    }
}

TEST_F(LMCourseDetailRowsTest, PricesShowTheirSignOnlyWithAPrice)
{
    struct Case {
        Json fields;
        const char *sale, *original;
    };
    // A sale price given as text and an original price given as a number both get the sign. A null
    // or missing price leaves both labels empty.
    const Case cases[] = {{{{"courseSalePrice", "99"}, {"courseOriginalPrice", 199}}, "￥99", "￥199"},
                          {{{"courseSalePrice", nullptr}}, "", ""},
                          {Json::object(), "", ""}};
    for (const auto& c : cases) {
        auto row = std::make_shared<LMCourseDetailPriceItem>();
        row->setDetailModel(course(c.fields));
        auto cell = cellFor<LMCourseDetailPriceCell>(row, {0, 0, 375, 100});
        EXPECT_EQ(cell->priceLabel()->text(), c.sale) << c.fields.dump();
        EXPECT_EQ(cell->originalPriceLabel()->text(), c.original) << c.fields.dump();
    }
}

TEST_F(LMCourseDetailRowsTest, TeachersTakeARowOfFiftyPointsPerThreeOverTheCoursesHours)
{
    auto teachers = [](int n) {
        Json list = Json::array();
        for (int i = 0; i < n; ++i)
            list.push_back({{"name", "老师" + std::to_string(i)}, {"imgUrl", ""}});
        return course({{"teacherList", list}, {"coursePeriod", 36}, {"courseTime", "每晚8点"}, {"expireDate", "一年"}});
    };
    auto info = std::make_shared<LMCourseDetailTeachersItem>();
    info->setDetailModel(teachers(0));
    EXPECT_EQ(info->attributedInfo.string(), "课程总时长:36小时\n上课时间:每晚8点\n有效期:一年");
    // The test takes the info row's height as its text plus 41 points, so infoHeight is the text
    // alone and is used again below.
    const double infoHeight = info->heightForTableView(table) - 41;
    EXPECT_GT(infoHeight, 30);
    // The header: cover, time, price, the teachers' lines, then the hours.
    for (auto [n, lines] : {std::pair{0, 0}, {1, 1}, {3, 1}, {4, 2}, {7, 3}}) {
        auto rows = LMCourseDetailRows::headerRows(teachers(n));
        // Three fixed rows (cover, time, price), then one row per line, then the info row.
        ASSERT_EQ(rows.size(), size_t(3 + lines + 1)) << n;
        double height = 0;
        for (size_t i = 3; i < rows.size(); ++i)
            height += rows[i]->heightForTableView(table);
        // For example, seven teachers: 3 * 50 + infoHeight + 41.
        EXPECT_EQ(height, lines * 50 + infoHeight + 41) << n;
        EXPECT_TRUE(std::dynamic_pointer_cast<LMCourseDetailTeachersItem>(rows.back())) << n;
    }

    // The second line of five: teachers 3 and 4, 20 points under the line's top.
    const auto five = teachers(5);
    const auto lines = LMCourseDetailTeacherLineItem::lines(five);
    ASSERT_EQ(lines.size(), 2u);
    auto cell = cellFor<LMCourseDetailTeacherLineCell>(lines[1], {0, 0, 375, 50});
    ASSERT_EQ(cell->teacherButtons().size(), 2u);
    // Buttons are 113 wide from an 18-point margin, so the second button in the line starts at x =
    // 131.
    EXPECT_EQ(cell->teacherButtons()[1]->frame(), (ui::Rect{18 + 113, 20, 113, 30}));
    EXPECT_EQ(cell->teacherButtons()[1]->nameLabel()->text(), "老师4");
    // Reused for a full line, the cell keeps its buttons and adds one; for a shorter, the last go.
    auto kept = cell->teacherButtons()[1];
    // Reusing the cell for a line of three keeps its two buttons, reassigns them, and adds a
    // third. The kept button now shows teacher 1.
    cell->setTableViewCellItem(lines[0]);
    ASSERT_EQ(cell->teacherButtons().size(), 3u);
    EXPECT_EQ(cell->teacherButtons()[1], kept);
    EXPECT_EQ(kept->nameLabel()->text(), "老师1");
    cell->setTableViewCellItem(LMCourseDetailTeacherLineItem::lines(teachers(1))[0]);
    ASSERT_EQ(cell->teacherButtons().size(), 1u);
    // The content view holds the single button only, so the dropped buttons were taken out of the
    // view as well.
    EXPECT_EQ(cell->contentView()->subviews().size(), 1u);
}

TEST_F(LMCourseDetailRowsTest, ATeacherButtonOpensTheTeachersPage)
{
    catalogtest::setUpRoutes("RouteTarget");
    WNavigator::navigator()->urlMap().add("lm://teacher", "RouteTarget");
    URLAction::open("lm://root");
    // Cleared after the root opens so that only the button's routes are recorded.
    RouteTarget::opened.clear();
    LMCourseDetailTeacherButton button;
    // With no teacher set, the tap opens nothing but is still logged. Two taps give two events,
    // checked below.
    button.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(RouteTarget::opened.empty()) << "no teacher, no page";
    auto teacher = WObject::create<LMTeacher>(Json{{"name", "王老师"}});
    button.setTeacher(teacher);
    button.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ASSERT_EQ(RouteTarget::opened.size(), 1u);
    EXPECT_EQ(RouteTarget::opened[0].first, "lm://teacher");
    // The query carries the same teacher object, not a copy built from text.
    EXPECT_EQ(core::at(RouteTarget::opened[0].second, "teacher").object<LMTeacher>(), teacher);
    EXPECT_EQ(catalogtest::eventsNamed("CourseDetailTeacherBtn").size(), 2u);
}

TEST_F(LMCourseDetailRowsTest, TheTabStripSpacesItsButtonsAndSlidesTheUnderlineBeforeReporting)
{
    auto strip = std::make_shared<LMCourseDetailSectionHeaderItem>();
    std::vector<int> reported;
    strip->didSelectIndex = [&](int index) { reported.push_back(index); };
    // With no cell, selecting reports nothing to didSelectIndex.
    strip->setSelectedIndex(1);
    EXPECT_TRUE(reported.empty()) << "no cell shows the strip";

    strip->buttonTitles.set({"课程介绍", "课程表"});
    strip->selectedIndex.set(0);
    // The cell is made with two titles and then given three. The next layout rebuilds it into
    // three buttons and the underline.
    auto cell = cellFor<LMCourseDetailSectionHeaderCell>(strip, {0, 0, 375, 45});
    strip->buttonTitles.set({"课程介绍", "课程表", "答疑"});
    cell->layoutIfNeeded();
    const auto& buttons = cell->buttons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(cell->contentView()->subviews().size(), 4u) << "three buttons and the underline";
    // A gap at each edge and two between neighbours: g + w0 + 2g + w1 + 2g + w2 + g = 375, so the
    // free width is split into six.
    const double gap = (375 - cell->btnTotalWidth()) / 6;
    EXPECT_NEAR(buttons[0]->frame().x(), gap, 1e-9);
    EXPECT_NEAR(buttons[1]->frame().x(), buttons[0]->frame().maxX() + 2 * gap, 1e-9);
    EXPECT_NEAR(buttons[2]->frame().maxX(), 375 - gap, 1e-9);
    // The underline sits under the selected button, 3 points tall at y 42 in the 45-point strip.
    EXPECT_EQ(cell->bottomLine()->frame(), (ui::Rect{buttons[0]->frame().x(), 42, buttons[0]->frame().width(), 3}));

    buttons[1]->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(buttons[1]->isSelected());
    EXPECT_FALSE(buttons[0]->isSelected());
    // At 0.29 s the slide is still running and nothing has been reported. The report comes once it
    // ends, which has happened by 0.31 s.
    advance(0.29);
    EXPECT_TRUE(reported.empty());
    // Mid-slide, the presented underline is still left of its target while its model frame has
    // already moved.
    EXPECT_LT(cell->bottomLine()->presentationFrame().x(), buttons[1]->frame().x());
    advance(0.02);
    EXPECT_EQ(reported, std::vector<int>{1});
    EXPECT_EQ(cell->bottomLine()->frame().x(), buttons[1]->frame().x());
}

TEST_F(LMCourseDetailRowsTest, TheIntroductionShowsTheEmptyStateOrLoadsItsPageAndSaysWhenLoadingEnds)
{
    lmdemo::LoopbackServer server;
    server.start();
    // The intro page and a red 1000 by 100 picture are served from the "course" host.
    server.reply("GET", "course", "/intro/1", lmdemo::Reply::text("<p>介绍</p><img src='/wide.png'>", "text/html"));
    server.reply("GET", "course", "/wide.png",
                 lmdemo::Reply::text(ui::Image::filled(ui::Color::hex(0xFF0000), {1000, 100}, 1)->pngData(), "image/png"));

    auto empty = std::make_shared<LMCourseDetailIntroduceItem>();
    empty->setContentHTML("");
    auto cell = cellFor<LMCourseDetailIntroduceCell>(empty, {0, 0, 375, 667});
    EXPECT_FALSE(empty->emptyView()->isHidden());
    EXPECT_EQ(empty->emptyView()->frame().y(), 200);
    EXPECT_EQ(empty->emptyLabel()->frame().y(), empty->emptyView()->frame().maxY() + 5);
    EXPECT_EQ(empty->emptyLabel()->text(), "暂无数据");
    // The empty state measures 667 points, not the 500-point table's height.
    EXPECT_EQ(empty->heightForTableView(table), 667);

    auto html = std::make_shared<LMCourseDetailIntroduceItem>();
    const std::string text = "<p>课程介绍</p><img src='" + server.url("course", "/wide.png") + "'>";
    html->setContentHTML(text);
    // Waits until this page's load-finished notification brings the count to 1.
    holdClockUntil([&] { return finished == 1; });
    EXPECT_TRUE(html->emptyView()->isHidden());
    // The picture 1000 pixels wide is drawn no wider than the screen, its aspect kept.
    auto htmlCell = cellFor<LMCourseDetailIntroduceCell>(html, {0, 0, 375, 667});
    htmlCell->layoutIfNeeded();
    holdClockUntil([&] { return !html->webView()->isLoading(); });
    auto shot = html->webView()->snapshot(2);
    // Finds the red picture's bounds in a snapshot taken at scale 2, so pixel sizes are halved to
    // get points.
    int left = shot->pixelWidth(), right = -1, top = shot->pixelHeight(), bottom = -1;
    for (int y = 0; y < shot->pixelHeight(); ++y)
        for (int x = 0; x < shot->pixelWidth(); ++x)
            if (auto c = shot->pixel(x, y); c.r > 0.9 && c.g < 0.1 && c.b < 0.1)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_GE(right, 0) << "the picture is drawn";
    EXPECT_LE(right / 2.0, 375);
    EXPECT_GE((right - left + 1) / 2.0, 340);
    // The 10:1 picture keeps its shape: its height is a tenth of the drawn width, within 1.5
    // points.
    EXPECT_NEAR((bottom - top + 1) / 2.0, (right - left + 1) / 2.0 / 10, 1.5);
    EXPECT_TRUE(html->webView()->evaluatedScripts().empty()) << "no script does it";
    // Setting the same HTML a second time starts no new load.
    html->setContentHTML(text);
    EXPECT_FALSE(html->webView()->isLoading()) << "the same text loads once";

    auto page = std::make_shared<LMCourseDetailIntroduceItem>();
    page->setContentURL(server.url("course", "/intro/1"));
    holdClockUntil([&] { return finished == 2; });
    // A page loaded by address keeps the picture's full 1000-point width.
    EXPECT_GE(page->webView()->document()->size().width, 1000) << "a page by address keeps its images";

    // A page that cannot load ends the screen's wait too.
    auto failing = std::make_shared<LMCourseDetailIntroduceItem>();
    // The .invalid host cannot resolve, so the load fails. It still posts, bringing the count to
    // 3.
    failing->setContentURL("http://nowhere.invalid/intro");
    holdClockUntil([&] { return finished == 3; });

    // The cell hands the web view back when reused.
    cell->setTableViewCellItem(html);
    // Reuse takes the web view out of the cell, leaving it with no superview.
    cell->prepareForReuse();
    EXPECT_FALSE(html->webView()->superview());
}

TEST_F(LMCourseDetailRowsTest, ALinkInTheIntroductionOpensAsARouteAndThePageStays)
{
    catalogtest::setUpRoutes("RouteTarget");
    WNavigator::navigator()->urlMap().add("lm://teacher", "RouteTarget");
    URLAction::open("lm://root");
    RouteTarget::opened.clear();
    auto intro = std::make_shared<LMCourseDetailIntroduceItem>();
    intro->setContentHTML("<a href='lm://courseDetail?courseId=9'>课程</a>");
    holdClockUntil([&] { return finished == 1; });
    // Both links are handed to the navigator as routes, and the web view does not load them.
    intro->webView()->followLink("lm://courseDetail?courseId=9");
    intro->webView()->followLink("lm://teacher?teacher=x");
    ASSERT_EQ(RouteTarget::opened.size(), 2u);
    EXPECT_EQ(RouteTarget::opened[0].first, "lm://courseDetail?courseId=9");
    // A link brings no objects: the teacher page gets no teacher from a text.
    EXPECT_FALSE(core::at(RouteTarget::opened[1].second, "teacher").object<LMTeacher>());
    EXPECT_FALSE(intro->webView()->isLoading());
    // The page still shows its own text, so following the links did not replace it.
    EXPECT_EQ(intro->webView()->pageText(), "课程");
}

TEST_F(LMCourseDetailRowsTest, TheShareButtonStandsItsImageAboveItsTitle)
{
    auto button = std::make_shared<LMCourseDetailShareButton>();
    button->setImage(ui::Image::filled(ui::Color::hex(0x333333), {20, 16}), ui::ControlState::Normal);
    button->setTitle("分享", ui::ControlState::Normal);
    const auto title = button->titleLabel()->sizeThatFits({1000, 1000});
    ASSERT_GT(title.width, 0);

    // Image above title with a 2-point gap: the width is the wider of 20 and the title, and the
    // height is 16 + 2 + the title's height.
    const auto fit = button->sizeThatFits({0, 0});
    EXPECT_DOUBLE_EQ(fit.width, std::max(20.0, title.width));
    EXPECT_DOUBLE_EQ(fit.height, 16 + 2 + title.height);

    button->setFrame({0, 0, 60, 50});
    button->layoutIfNeeded();
    // In a 60 by 50 frame the image is centred at the top, (60 - 20) / 2 = 20. The title is
    // centred at x 30 with its bottom at 50.
    EXPECT_EQ(button->imageView()->frame(), (ui::Rect{20, 0, 20, 16}));
    const auto label = button->titleLabel()->frame();
    EXPECT_DOUBLE_EQ(label.x() + label.width() / 2, 30);
    EXPECT_DOUBLE_EQ(label.y() + label.height(), 50);
}
