/*
 * Tests the banner carousel through its public surface. A fixture builds a carousel 375 points
 * wide from generated JSON banners, scrolls it by setting the content offset, and finds page views
 * by their tag. Tests advance the clock to drive the page timer, drop the carousel to check that
 * the timer stops, and tap pages to check analytics events and navigator routes. The last test
 * counts image views and picture requests against a loopback server for ten thousand banners.
 * BannerTestScreen records each navigator open in a static list, which the tap test clears before
 * each tap.
 */
#include <set>

#include "app/catalog/PZLevelHeaderScrollView.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WViewController.h"
#include "platform/core/ClassRegistry.h"
#include "platform/services/HostedAnalytics.h"
#include "demo/LoopbackServer.h"
#include "platform/core/PendingWork.h"
#include "platform/ui/ImageView.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/LoggedEvents.h"

class BannerTestScreen : public WViewController {
public:
    // This list is static, so what the navigator opened can still be read after the screen is
    // gone. Nothing clears it automatically, so each tap case clears it first.
    static inline std::vector<std::pair<std::string, core::ValueMap>> opened;
    // The screen only records the route and query it was opened with and builds nothing, so a test
    // can compare them directly.
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override { opened.emplace_back(url, query); }
};
// Registering by name lets the URL map entries in the tap test resolve the string
// "BannerTestScreen" to this class.
LM_REGISTER_CLASS(ui::ViewController, BannerTestScreen);

namespace {

// Parses the JSON text and turns each dictionary into a PZLevelHeaderItem; the returned pointer is
// dereferenced without a check.
std::vector<std::shared_ptr<PZLevelHeaderItem>> banners(const char* json)
{
    return *WObject::arrayWithDicionaryArray<PZLevelHeaderItem>(core::Json::parse(json));
}

class PZLevelHeaderScrollViewTest : public lmtest::Fresh {
protected:
    // Null until make runs; each call to make replaces the carousel.
    std::shared_ptr<PZLevelHeaderScrollView> carousel = nullptr;
    // Banner i has type i, course "c<i>" and, given a picture address, that address and i.
    void make(int count, const std::string& picture = "")
    {
        // The frame is 155 high, while the first test expects the scroll view inside it to be 145
        // high.
        carousel = PZLevelHeaderScrollView::create({{0, 0}, {375, 155}});
        std::string json = "[";
        // For count 2 and no picture, this builds [{"image": "", "type": "0", "courseId": "c0",
        // "url": ".../p0"},{... "type": "1", "courseId": "c1" ...}]; with a picture address ending
        // "/banner/", banner 1's image is that address followed by "1".
        for (int i = 0; i < count; ++i)
            json += std::string(i ? "," : "") + R"({"image": ")" + (picture.empty() ? "" : picture + std::to_string(i)) + R"(", "type": ")" +
                std::to_string(i) + R"(", "courseId": "c)" + std::to_string(i) + R"(", "url": "http://course.example.test/p)" + std::to_string(i) + R"("})";
        carousel->setItems(banners((json + "]").c_str()));
    }
    // The image view of page i, scrolled into view.
    std::shared_ptr<ui::View> page(size_t i)
    {
        // Each page is one frame wide, so page i starts at x = 375·i; scrolling there first gives
        // the carousel the chance to create that page's view before the search.
        carousel->scrollView()->setContentOffset({375 * double(i), 0});
        // A page view's tag is its index; the search returns null when no subview carries that
        // tag.
        for (const auto& view : carousel->scrollView()->subviews())
            if (view->tag() == int(i))
                return view;
        return nullptr;
    }
};

} // namespace

TEST_F(PZLevelHeaderScrollViewTest, PagesTurnEveryFourAndAHalfSecondsAndWrap)
{
    // Three banners give a content width of 3 × 375 = 1125.
    make(3);
    EXPECT_EQ(carousel->scrollView()->frame().size.height, 145);
    EXPECT_EQ(carousel->scrollView()->contentSize().width, 3 * 375);
    std::vector<int64_t> pages{carousel->currentPage()};
    for (int i = 0; i < 3; ++i) {
        advance(4.5);
        pages.push_back(carousel->currentPage());
    }
    // Starting on page 0, each 4.5-second step turns one page, and the turn after page 2 wraps to
    // 0, giving 0, 1, 2, 0.
    EXPECT_EQ(pages, (std::vector<int64_t>{0, 1, 2, 0}));
    advance(0.5); // the turn's scroll animation
    EXPECT_EQ(carousel->scrollView()->contentOffset().x, 0);
    EXPECT_EQ(carousel->currentPage(), 0);

    // A drag that stops on page 2: the next turn goes on from there.
    carousel->scrollView()->setContentOffset({375 * 1.5 + 1, 0});
    // An offset of 563.5 is just past the halfway point between pages 1 (375) and 2 (750), so both
    // the carousel and its page control read page 2.
    EXPECT_EQ(carousel->currentPage(), 2);
    EXPECT_EQ(carousel->pageControl()->currentPage(), 2);
    advance(4.5);
    // The turn goes on from the dragged-to page 2 and wraps to 0, rather than continuing from
    // where the timer left off.
    EXPECT_EQ(carousel->currentPage(), 0);
}

TEST_F(PZLevelHeaderScrollViewTest, ADroppedCarouselStopsTurningAndAnEmptyOneNeverMoves)
{
    make(0);
    // With no banners, nine seconds is two full periods, and the page still stays 0.
    advance(9);
    EXPECT_EQ(carousel->currentPage(), 0);
    // A weak pointer, so the test itself does not keep the timer alive after the carousel is
    // dropped.
    std::weak_ptr<core::Timer> timer = carousel->timer();
    carousel.reset();
    // Either the timer was freed along with the carousel or it was invalidated.
    EXPECT_TRUE(timer.expired() || !timer.lock()->isValid());
    advance(9);
    // Nothing is left scheduled on the loop, so the dropped carousel fires no further turns.
    EXPECT_EQ(loop().pendingTimerCount(), 0u);

    // A zero-width carousel must not divide by zero when it scrolls.
    carousel = PZLevelHeaderScrollView::create({{0, 0}, {0, 0}});
    // Any offset on a zero-width carousel must still yield page 0.
    carousel->scrollView()->setContentOffset({10, 0});
    EXPECT_EQ(carousel->currentPage(), 0);
}

TEST_F(PZLevelHeaderScrollViewTest, ATapLogsItsCourseAndOpensTheWebPageOrTheCourseByType)
{
    // Analytics is started before any tap, so the events checked below are recorded.
    services::HostedAnalytics::shared().startWithAppKey("k", 0, "App Store");
    auto nav = WNavigator::navigator();
    // Every route maps to the recording screen, so BannerTestScreen::opened captures each route
    // and its query.
    nav->urlMap().add("lm://root", "BannerTestScreen");
    nav->urlMap().add("lm://webview", "BannerTestScreen");
    nav->urlMap().add("lm://courseDetail", "BannerTestScreen");
    URLAction::open("lm://root");
    make(3); // banner i has type i and course "c<i>"
    struct Case {
        const char* route; // "" opens nothing
        const char* key;
        const char* value;
        const char* courseName;
    };
    // Case i matches banner i. Type 0 opens the web view with the banner's url and an empty course
    // name. Type 1 opens course detail with courseId "c1" and the name "课程详情". Type 2 opens
    // nothing.
    const Case cases[] = {
        {"lm://webview", "url", "http://course.example.test/p0", ""},
        {"lm://courseDetail", "courseId", "c1", "课程详情"},
        {"", "", "", ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        BannerTestScreen::opened.clear();
        // page(i) scrolls page i into view before returning it, so the tap lands on a view that
        // exists.
        auto shown = page(i);
        ASSERT_TRUE(shown);
        carousel->imageTapped(*shown);
        // Each tap logs one "CourseRecmdHead" event carrying the banner's course, even the type-2
        // tap that opens nothing; the event count grows by one per tap.
        EXPECT_EQ(lmtest::eventsNamed("CourseRecmdHead").back(), (lmtest::Event{"CourseRecmdHead", "c" + std::to_string(i)}));
        EXPECT_EQ(lmtest::eventsNamed("CourseRecmdHead").size(), i + 1);
        if (!*cases[i].route) {
            EXPECT_TRUE(BannerTestScreen::opened.empty());
            continue;
        }
        ASSERT_EQ(BannerTestScreen::opened.size(), 1u);
        EXPECT_EQ(BannerTestScreen::opened[0].first, cases[i].route);
        EXPECT_EQ(core::at(BannerTestScreen::opened[0].second, cases[i].key).text(), cases[i].value);
        EXPECT_EQ(core::at(BannerTestScreen::opened[0].second, "courseName").text(), cases[i].courseName);
    }
}

TEST_F(PZLevelHeaderScrollViewTest, ThousandsOfBannersHaveImageViewsAndPicturesOnlyAroundThePageInView)
{
    // Every picture request gets a 404, so requests are recorded without any picture data coming
    // back.
    lmdemo::LoopbackServer server;
    server.start();
    server.reply("GET", "cdn", "/banner/*", lmdemo::Reply::text("", "image/png", 404));
    // Banner i's picture address ends in "/banner/i", which is how asked maps requests back to
    // pages.
    make(10000, server.url("cdn", "/banner/"));
    // The pages whose pictures were asked for; one asked for too many never comes back to this.
    auto asked = [&](const std::set<int>& expected) {
        std::set<int> pages;
        // Holds the clock until exactly the expected pages were asked for and no work is pending,
        // then returns the last set collected so that a mismatch shows in the EXPECT.
        holdClockUntil([&] {
            pages.clear();
            for (const auto& request : server.requests())
                pages.insert(std::stoi(request.path.substr(std::string("/banner/").size())));
            return pages == expected && core::PendingWork::count() == 0;
        });
        return pages;
    };
    auto views = [&] { return lmtest::viewsIn<ui::ImageView>(carousel->scrollView()).size(); };
    // On page 0 only pages 0 and 1 are requested and only two image views exist, out of ten
    // thousand banners.
    EXPECT_EQ(asked({0, 1}), (std::set<int>{0, 1}));
    EXPECT_EQ(views(), 2u);

    advance(4.5 + 0.5); // a turn and its scroll
    EXPECT_EQ(carousel->currentPage(), 1);
    // With page 1 in view, its neighbour page 2 is added, making three requested pages and three
    // views.
    EXPECT_EQ(asked({0, 1, 2}), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(views(), 3u);

    // Jumping to the last page adds requests for 9998 and 9999. The view count falls back to 2
    // because the last page has only one neighbour, while the page control still counts all 10000
    // banners.
    ASSERT_TRUE(page(9999));
    EXPECT_EQ(asked({0, 1, 2, 9998, 9999}), (std::set<int>{0, 1, 2, 9998, 9999}));
    EXPECT_EQ(views(), 2u);
    EXPECT_EQ(carousel->pageControl()->numberOfPages(), 10000);
}
