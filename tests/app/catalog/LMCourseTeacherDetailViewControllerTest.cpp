#include <cstdlib>

#include "app/catalog/LMCourseTeacherDetailViewController.h"
#include "app/kit/WViewController.h"
#include "app/kit/WNavigator.h"
#include "demo/DemoPlatform.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebImage.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

// A screen that keeps the navigation bar, as the course detail under a teacher page does.
class TeacherTestOpener : public WViewController {};
LM_REGISTER_CLASS(ui::ViewController, TeacherTestOpener);

namespace {

class LMCourseTeacherDetailViewControllerTest : public lmtest::Fresh {
protected:
    // The page found in its view tree: its two labels are the name and then the description (the
    // bar's title is a plain label); the white panel holds them and the avatar.
    static std::shared_ptr<WLabel> name(LMCourseTeacherDetailViewController& screen) { return lmtest::viewsIn<WLabel>(screen.view()).at(0); }
    static std::shared_ptr<WLabel> description(LMCourseTeacherDetailViewController& screen) { return lmtest::viewsIn<WLabel>(screen.view()).at(1); }
    static std::shared_ptr<ui::View> panel(LMCourseTeacherDetailViewController& screen) { return name(screen)->superview(); }
    static std::shared_ptr<ui::ImageView> avatar(LMCourseTeacherDetailViewController& screen) { return lmtest::viewIn<ui::ImageView>(panel(screen)); }
    void SetUp() override
    {
        Fresh::SetUp();
        WNavigator::navigator()->urlMap().add("lm://teacher", "LMCourseTeacherDetailViewController");
    }
    std::shared_ptr<LMCourseTeacherDetailViewController> open(const core::ValueMap& query)
    {
        auto screen = std::dynamic_pointer_cast<LMCourseTeacherDetailViewController>(URLAction::openWithQuery("lm://teacher", query, false));
        EXPECT_TRUE(screen);
        if (screen)
            screen->view();
        EXPECT_TRUE(ui.playFramesUntilIdle());
        return screen;
    }
    static std::shared_ptr<LMTeacher> teacher(const std::string& name, const std::string& description, const std::string& image = "")
    {
        return WObject::create<LMTeacher>({{"name", name}, {"description", description}, {"imgUrl", image}});
    }

    lmtest::UIDriver ui;
};

} // namespace

TEST_F(LMCourseTeacherDetailViewControllerTest, LaysOutTheAvatarNameAndDescriptionOnAFixedPanel)
{
    auto screen = open({{"teacher", teacher("王思远", std::string(3000, 'x'))}});
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "教师资料");
    for (const auto& button : lmtest::viewsIn<ui::Button>(screen->view()))
        EXPECT_NE(button->imageForState(ui::ControlState::Normal), ui::Image::named("icon_share_titlebar")) << "no share button";
    ASSERT_EQ(lmtest::viewsIn<WLabel>(screen->view()).size(), 2u);
    EXPECT_EQ(name(*screen)->text(), "王思远");
    EXPECT_EQ(description(*screen)->superview(), panel(*screen));
    EXPECT_EQ(panel(*screen)->frame(), (ui::Rect{0, 64, 375, 400}));
    EXPECT_EQ(avatar(*screen)->frame(), (ui::Rect{162.5, 29, 50, 50}));
    EXPECT_EQ(avatar(*screen)->layer().cornerRadius(), 25);
    const ui::Rect nameFrame = name(*screen)->frame();
    EXPECT_EQ(nameFrame.y(), 93);
    EXPECT_DOUBLE_EQ(nameFrame.midX(), 375.0 / 2);
    // However long the description, the label keeps its frame and the panel its height.
    const ui::Rect desc = description(*screen)->frame();
    EXPECT_EQ(desc, (ui::Rect{18, nameFrame.maxY() + 32, 339, 400 - 125 - 18}));
    EXPECT_EQ(description(*screen)->numberOfLines(), 0);
    EXPECT_EQ(panel(*screen)->frame().height(), 400);

    // A short one sits at the same place, as high as its text.
    auto brief = open({{"teacher", teacher("李晓雯", "听力阅读名师。")}});
    const ui::Rect line = description(*brief)->frame();
    EXPECT_EQ(line.origin, desc.origin);
    EXPECT_GT(line.height(), 10);
    EXPECT_LT(line.height(), 40);
}

// The page hides the bar that the screen under it shows. A drag back let go before a third
// uncovers that screen, which brings the bar back; the page returns where it was, with no band
// above it and its back arrow in place, and the bar hidden again.
TEST_F(LMCourseTeacherDetailViewControllerTest, ADragBackLetGoEarlyLeavesThePageAsItWas)
{
    auto navigator = WNavigator::navigator();
    navigator->urlMap().add("lm://opener", "TeacherTestOpener");
    URLAction::open("lm://opener");
    navigator->window()->makeKeyAndVisible();
    auto screen = open({{"teacher", teacher("王老师", "雅思写作")}});
    auto nav = screen->navigationController();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto back = lmtest::viewIn<ui::Button>(lmtest::viewIn<WNavigationBar>(screen->view()));
    ASSERT_TRUE(back);
    const ui::Rect page = screen->view()->frame(), arrow = back->convertRect(back->bounds(), nullptr);
    ASSERT_TRUE(nav->isNavigationBarHidden());
    ASSERT_EQ(page.minY(), 0);

    ASSERT_TRUE(ui.drag({5, 300}, {100, 300}));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(screen->view()->frame(), page);
    EXPECT_EQ(back->convertRect(back->bounds(), nullptr), arrow);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(nav->navigationBar()->isHidden());
}

TEST_F(LMCourseTeacherDetailViewControllerTest, AnythingButATeacherGivesAnEmptyPage)
{
    for (const core::Value& value : {core::Value("x"), core::Value(42), core::Value()}) {
        SCOPED_TRACE(static_cast<int>(value.type()));
        auto screen = open({{"teacher", value}});
        ASSERT_TRUE(screen);
        EXPECT_EQ(name(*screen)->text(), "");
        EXPECT_EQ(description(*screen)->text(), "");
        EXPECT_FALSE(avatar(*screen)->image());
    }
    // A link in a page brings the route as an address, with texts only.
    auto screen = std::dynamic_pointer_cast<LMCourseTeacherDetailViewController>(URLAction::open("lm://teacher?teacher=x"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(ui.playFramesUntilIdle());
    EXPECT_EQ(name(*screen)->text(), "");
    EXPECT_EQ(description(*screen)->text(), "");
}

TEST_F(LMCourseTeacherDetailViewControllerTest, DrawsADemoTeacher)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    const std::string picture = demo.server().url("course", "/demo/images/avatar-wang.png");
    auto screen = open({{"teacher", teacher("王思远", "雅思考官培训背景，十年教学经验，口语写作专家。主讲雅思口语与写作，擅长用真实话题带学员建立答题框架，历届学员口语平均提分1分以上。", picture)}});
    ASSERT_TRUE(screen);
    ASSERT_TRUE(ui.playFramesUntil([&] { return ui::WebImage::cached(picture) != nullptr; }));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    EXPECT_TRUE(avatar(*screen)->image());
    const char* keep = std::getenv("LM_KEEP_PNG_DIR");
    EXPECT_TRUE(ui.writePNG((keep ? std::filesystem::path(keep) : home()) / "teacher.png"));
}
