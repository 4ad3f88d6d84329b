/*
 * Checks how LMCourseWapperView lays out an order's course summary in its two styles, and which
 * taps it turns into course-detail routes. Each test builds an LMOrderItemInfo from JSON and gives
 * the view a 375-point-wide frame, a style, the item and an optional price. It then forces layout
 * and reads the frames of the view's direct subviews. The RouteTarget stub records taps on course
 * bands, and openedIds() checks each recorded route before returning its course id.
 */
#include "app/commerce/LMCourseWapperView.h"
#include "app/kit/WNavigator.h"
#include "platform/ui/ImageView.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/DiscoverTestSupport.h"

using catalogtest::RouteTarget;

namespace {

using Json = core::Json;

std::shared_ptr<LMOrderItemInfo> item(const Json& json) { return WObject::create<LMOrderItemInfo>(json); }

// Builds a package whose courses are titled by their 1-based position and have an empty image. A
// null entry leaves courseId out, so package({"101", 102, nullptr}) yields three courses of which
// only two carry an id.
Json package(std::vector<Json> ids)
{
    Json courses = Json::array();
    for (size_t i = 0; i < ids.size(); ++i) {
        Json course = {{"courseTitle", "第" + std::to_string(i + 1) + "门课"}, {"courseImg", ""}};
        if (!ids[i].is_null())
            course["courseId"] = ids[i];
        courses.push_back(course);
    }
    return {{"packageTitle", "雅思全程班"}, {"courses", courses}};
}

class LMCourseWapperViewTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        // Routes are set up before the root opens, and the record is cleared after it, so opened
        // holds only what the test's own taps open.
        catalogtest::setUpRoutes("RouteTarget");
        URLAction::open("lm://root");
        RouteTarget::opened.clear();
    }

    // Style and item are set before the optional price and the single layout pass, so every frame
    // read afterwards reflects all three.
    std::shared_ptr<LMCourseWapperView> show(uint64_t style, const Json& json, std::optional<double> price = std::nullopt)
    {
        auto view = std::make_shared<LMCourseWapperView>();
        view->setFrame({0, 0, 375, 500});
        view->setStyle(style);
        view->setItemInfo(item(json));
        if (price)
            view->setPayPrice(*price);
        view->layoutIfNeeded();
        return view;
    }

    // Looks only at direct subviews, not deeper descendants, and keeps their order, so index i
    // matches the i-th course.
    template <class T>
    static std::vector<std::shared_ptr<T>> all(const ui::View& view)
    {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& v : view.subviews())
            if (auto t = std::dynamic_pointer_cast<T>(v))
                out.push_back(t);
        return out;
    }
    // Each recorded open must be a course detail carrying courseId as an integer and no
    // courseName. The ids come back as text, so "101" given as a string and 102 given as a number
    // both read back as digits.
    std::vector<std::string> openedIds()
    {
        std::vector<std::string> ids;
        for (auto& [route, query] : RouteTarget::opened) {
            EXPECT_EQ(route, "lm://courseDetail");
            EXPECT_FALSE(query.contains("courseName"));
            EXPECT_EQ(core::at(query, "courseId").type(), core::Value::Type::Integer);
            ids.push_back(core::at(query, "courseId").text());
        }
        return ids;
    }

    lmtest::UIDriver ui;
};

} // namespace

TEST_F(LMCourseWapperViewTest, TheDetailStyleStacksOneTappableBandPerPackageCourse)
{
    auto view = show(LMCourseWapperView::DetailStyle, package({"101", 102, nullptr}));
    // A right offset of -13 puts the package label's right edge at 375 - 13 = 362.
    EXPECT_EQ(view->rightOffset(), -13);
    ASSERT_TRUE(view->packageLabel());
    EXPECT_EQ(view->packageLabel()->text(), "雅思全程班");
    EXPECT_EQ(view->packageLabel()->frame().x(), 13);
    EXPECT_EQ(view->packageLabel()->frame().y(), 25);
    EXPECT_EQ(view->packageLabel()->frame().maxX(), 375 - 13);

    auto images = all<ui::ImageView>(*view);
    auto bands = all<LMCourseWapperView::CourseBand>(*view);
    ASSERT_EQ(images.size(), 3u);
    ASSERT_EQ(bands.size(), 3u);
    // Bands stack below the label with a 22-point gap before each. If the label ends at y = h, the
    // images start at h + 22, h + 124 and h + 226, since each 80-point image adds 80 plus the next
    // gap.
    double above = view->packageLabel()->frame().maxY();
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(images[i]->frame(), (ui::Rect{14, above + 22, 80, 80}));
        EXPECT_EQ(bands[i]->frame(), (ui::Rect{0, above + 22, 375, 80}));
        above = images[i]->frame().maxY();
    }
    // The third direct subview must be the first course's title. If its text differs, the pointer
    // stays null and the assert stops the test.
    auto title = std::dynamic_pointer_cast<WLabel>(lmtest::UIDriver::textOf(*view->subviews()[2]) == "第1门课" ? view->subviews()[2] : nullptr);
    ASSERT_TRUE(title);
    // The title starts at x 110, four points below its image's top, and runs to the right inset:
    // 375 - 13 - 110 = 252 wide and 76 tall.
    EXPECT_EQ(title->frame(), (ui::Rect{110, images[0]->frame().y() + 4, 375 - 13 - 110, 76}));

    // Every band is tapped, including the one without an id.
    for (const auto& band : bands)
        band->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(openedIds(), (std::vector<std::string>{"101", "102"})) << "a band without a course id opens nothing";
}

TEST_F(LMCourseWapperViewTest, TheListStyleLeavesRoomForThePriceAndTakesNoTaps)
{
    auto view = show(LMCourseWapperView::ListStyle, package({"101"}), 29.9);
    // In the list style the offset of -82 ends the label at 375 - 82 = 293, leaving room for the
    // price, and no band is added.
    EXPECT_EQ(view->rightOffset(), -82);
    EXPECT_EQ(view->packageLabel()->frame().maxX(), 375 - 82);
    EXPECT_TRUE(all<LMCourseWapperView::CourseBand>(*view).empty());
    ASSERT_TRUE(view->priceLabel());
    // The price has two decimals, so 29.9 reads as 29.90 and 30 as 30.00.
    EXPECT_EQ(view->priceLabel()->text(), "¥29.90");
    EXPECT_EQ(view->priceLabel()->frame().y(), 25);
    EXPECT_EQ(view->priceLabel()->frame().maxX(), 375 - 14);

    // A single course: its image and title, the price level with the title.
    view = show(LMCourseWapperView::ListStyle, {{"courseTitle", "雅思7分冲刺"}, {"courseImage", ""}}, 30);
    auto images = all<ui::ImageView>(*view);
    ASSERT_EQ(images.size(), 1u);
    // Without a package, the single course's image sits at y 30 and the price at y 34, level with
    // its title.
    EXPECT_EQ(images[0]->frame(), (ui::Rect{14, 30, 80, 80}));
    EXPECT_FALSE(view->packageLabel());
    EXPECT_EQ(view->priceLabel()->text(), "¥30.00");
    EXPECT_EQ(view->priceLabel()->frame().y(), 34);
    EXPECT_TRUE(all<LMCourseWapperView::CourseBand>(*view).empty());
}

TEST_F(LMCourseWapperViewTest, ASingleCourseInTheDetailOpensTheOrdersCourseAndAnEmptyPackageShowsItsTitleAlone)
{
    // The course id is set on the item after creation, not taken from the JSON, and the lone band
    // still opens it.
    auto single = item({{"courseTitle", "雅思7分冲刺"}});
    single->courseId = "1024";
    auto view = std::make_shared<LMCourseWapperView>();
    view->setFrame({0, 0, 375, 140});
    view->setStyle(LMCourseWapperView::DetailStyle);
    view->setItemInfo(single);
    view->layoutIfNeeded();
    auto bands = all<LMCourseWapperView::CourseBand>(*view);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0]->frame(), (ui::Rect{0, 30, 375, 80}));
    bands[0]->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(openedIds(), (std::vector<std::string>{"1024"}));

    // An empty course list leaves the package label as the view's only subview.
    view = show(LMCourseWapperView::DetailStyle, package({}));
    EXPECT_EQ(view->subviews().size(), 1u);
    EXPECT_EQ(view->subviews()[0], view->packageLabel());
}
