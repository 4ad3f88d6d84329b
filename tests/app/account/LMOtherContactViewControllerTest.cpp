#include "app/account/LMCourseDetailContactItem.h"
#include "app/account/LMOtherContactViewController.h"
#include "app/account/PZAboutViewController.h"
#include "app/account/PZRulesViewController.h"
#include "app/kit/UIView+Sizes.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "testing/AccountTestSupport.h"

using catalogtest::eventsNamed;

namespace {

class LMOtherContactViewControllerTest : public accounttest::AccountScreenTest {
protected:
    std::shared_ptr<LMOtherContactViewController> open()
    {
        auto screen = std::dynamic_pointer_cast<LMOtherContactViewController>(URLAction::open("lm://other_contact"));
        EXPECT_TRUE(screen);
        ui.playFramesUntilIdle();
        return screen;
    }
    void tapRow(int row)
    {
        ASSERT_TRUE(ui.tapRow(0, row));
        advance(0.3);
        loop().runUntilIdle();
    }
};

} // namespace

TEST_F(LMOtherContactViewControllerTest, EachRowReachesItsContact)
{
    auto screen = open();
    // Opening the screen logs its tab event exactly once.
    EXPECT_EQ(eventsNamed("CourseDetailConnetTab").size(), 1u);
    auto table = screen->tableView();
    ASSERT_EQ(screen->oneDItems()->items.size(), 4u);
    // Rows are 80 points high. The phone row's label wraps to show both lines, with its icon at x
    // 52.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 80);
    auto phone = std::dynamic_pointer_cast<LMCourseDetailContactCell>(table->cellForRowAtIndexPath({0, 3}));
    ASSERT_TRUE(phone);
    phone->layoutIfNeeded();
    EXPECT_EQ(phone->contentLabel()->text(), "客服电话 400-600-1234\n周一至周五 9:30-20:30");
    EXPECT_GT(Sizes::height(*phone->contentLabel()), 30) << "both lines";
    EXPECT_EQ(Sizes::left(*phone->iconView()), 52);
    screenshot("other-contact");

    tapRow(1);
    EXPECT_EQ(ui::Pasteboard::general().string(), std::optional<std::string>("Morvane"));
    EXPECT_EQ(hint(*screen), "已复制,请至微信关注Morvane公众号");
    advance(2);

    tapRow(3);
    ui.playFramesUntilIdle();
    // No URL opens until "呼叫" is tapped. After that, exactly one tel: URL is opened.
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty()) << "the system offers the call first";
    ASSERT_TRUE(ui.findText("400-600-1234"));
    ASSERT_TRUE(ui.tapText("呼叫"));
    ui.playFramesUntilIdle();
    EXPECT_EQ(ui::Application::shared().openedURLs(), (std::vector<std::string>{"tel:400-600-1234"}));

    // The mail composer: a body typed into, recorded as sent with a hint that says so, then
    // dismissed; no mail account gives a hint.
    tapRow(2);
    ui.playFramesUntilIdle();
    auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(screen->presentedViewController());
    ASSERT_TRUE(composer);
    // The composer is prefilled with one recipient, the subject "Morvane" and an empty body.
    EXPECT_EQ(composer->mail(), (ui::MailComposeViewController::Mail{{"help@course.example.test"}, "Morvane", ""}));
    auto body = ui.find<ui::TextView>();
    ASSERT_TRUE(body) << ui.dumpTree();
    ASSERT_TRUE(ui.typeText(body, "课程无法播放"));
    // Return inserts a newline between the two typed parts, giving the recorded body "课程无法播放\n谢谢".
    ASSERT_TRUE(ui.pressReturn());
    ASSERT_TRUE(ui.typeText("谢谢"));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.findText("课程无法播放\n谢谢")) << "the body shows what is typed";
    screenshot("mail-composer");
    ASSERT_TRUE(ui.tapText("发送"));
    advance(0.5);
    EXPECT_TRUE(ui.findText(ui::MailComposeViewController::kRecordedHint)) << ui.dumpTree();
    ui.playFramesUntilIdle();
    EXPECT_EQ(ui::MailComposeViewController::sentMails(),
              (std::vector<ui::MailComposeViewController::Mail>{{{"help@course.example.test"}, "Morvane", "课程无法播放\n谢谢"}}));
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    advance(2);
    ui.playFramesUntilIdle();
    EXPECT_FALSE(ui.findText(ui::MailComposeViewController::kRecordedHint)) << "the hint goes by itself";
    // With mail sending turned off, the row shows a hint and presents nothing.
    ui::MailComposeViewController::setCanSendMail(false);
    tapRow(2);
    EXPECT_EQ(hint(*screen), "请先设置邮箱账户");
    EXPECT_FALSE(screen->presentedViewController());
    advance(2);

    tapRow(0);
    ui.playFramesUntilIdle();
    // Row 0 opens one route whose "url" parameter is the service page.
    ASSERT_EQ(catalogtest::RouteTarget::opened.size(), 1u);
    EXPECT_EQ(core::at(catalogtest::RouteTarget::opened[0].second, "url").text(), "http://course.example.test/service/weibo");
}

TEST_F(LMOtherContactViewControllerTest, AboutAndRulesPages)
{
    for (double height : {667.0, 480.0}) {
        // The 667-point height uses a width of 375, and the 480-point height uses 320.
        ui::Screen::main().setSize({height > 480 ? 375.0 : 320.0, height});
        auto about = std::make_shared<PZAboutViewController>();
        about->loadViewIfNeeded();
        // The application picture sits 20 points higher on short screens.
        std::vector<double> iconTops;
        for (const auto& image : lmtest::viewsIn<ui::ImageView>(about->view()))
            if (image->frame().size == ui::Size{79, 79})
                iconTops.push_back(image->frame().y());
        EXPECT_EQ(iconTops, std::vector<double>{height > 480 ? 85.0 : 65.0}) << height;
    }
    ui::Screen::main().setSize({375, 667});
    URLAction::open("lm://about");
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.findText("当前版本 3.2.0"));
    screenshot("about");

    auto rules = std::dynamic_pointer_cast<PZRulesViewController>(URLAction::open("lm://rules"));
    ASSERT_TRUE(rules);
    ui.playFramesUntilIdle();
    // The text in its scrolling label, as shown.
    auto text = lmtest::viewIn<WLabel>(rules->view());
    ASSERT_TRUE(text);
    auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(text->superview());
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(text->text().starts_with("Morvane 使用条款和隐私政策"));
    // The content is the label's height plus 16 points, and it must exceed the scroll view's own
    // height.
    EXPECT_EQ(scroll->contentSize().height, Sizes::height(*text) + 16);
    EXPECT_GT(scroll->contentSize().height, Sizes::height(*scroll)) << "it scrolls";
    // The terms say only what the client does: the account page shows the picture and the name and
    // signs out (its rows take no tap), and no page is cited that nothing would open.
    EXPECT_EQ(text->text().find("修改"), std::string::npos);
    EXPECT_EQ(text->text().find("http"), std::string::npos);
    EXPECT_EQ(text->text().find("www."), std::string::npos);
}
