/*
 * Tests alert views, action sheets, the progress HUD and tint colors. Each test works in a key
 * window made in SetUp, with a UIDriver that plays frames, finds text and taps it. AlertLog is the
 * delegate for both dialog kinds and turns each callback into a line, so expectations compare the
 * order of clicks and dismiss steps. Simulated time moves with advance. Dialogs are played to idle
 * before they are tapped, because they take no touch while appearing.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

using namespace ui;
using Lines = std::vector<std::string>;

namespace {

// Alert callbacks log as "clicked", "willDismiss" or "didDismiss" with the button index; sheet
// clicks log as "sheet <index>".
struct AlertLog : AlertViewDelegate, ActionSheetDelegate {
    Lines log;
    void alertView_clickedButtonAtIndex(AlertView&, int i) override { log.push_back("clicked " + std::to_string(i)); }
    void alertView_willDismissWithButtonIndex(AlertView&, int i) override { log.push_back("willDismiss " + std::to_string(i)); }
    void alertView_didDismissWithButtonIndex(AlertView&, int i) override { log.push_back("didDismiss " + std::to_string(i)); }
    void actionSheet_clickedButtonAtIndex(ActionSheet&, int i) override { log.push_back("sheet " + std::to_string(i)); }
};

class AlertViewTest : public lmtest::Fresh {
protected:
    // Each test gets a new key, visible window and a new delegate whose log starts empty.
    void SetUp() override
    {
        Fresh::SetUp();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        delegate = std::make_shared<AlertLog>();
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<AlertLog> delegate;
    lmtest::UIDriver driver;
};

} // namespace

TEST_F(AlertViewTest, AButtonReachesTheDelegateOnce)
{
    std::weak_ptr<AlertView> weak;
    {
        // The cancel title takes index 0 and the other titles follow from 1. Only a weak pointer
        // outlives this scope.
        auto alert = std::make_shared<AlertView>("提示", "确定退出登录吗？", delegate, "取消", std::vector<std::string>{"确定"});
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
        alert->show();
        weak = alert;
    }
    ASSERT_TRUE(driver.playFramesUntilIdle()) << "it takes taps once it has appeared";
    // The showing alert is alive with no outside strong reference, so a shown alert keeps itself.
    ASSERT_FALSE(weak.expired()) << "a shown alert keeps itself";
    EXPECT_EQ(DialogView::visibleDialogs().size(), 1u);
    EXPECT_TRUE(driver.findText("确定退出登录吗？"));

    ASSERT_TRUE(driver.tapText("确定"));
    // The click and willDismiss arrive at the tap; didDismiss waits until the fade has been played
    // out.
    EXPECT_EQ(delegate->log, (Lines{"clicked 1", "willDismiss 1"}));
    // A second tap, on either button or by index, while it fades and after: nothing.
    weak.lock()->tapButtonAtIndex(0);
    // The tap by index during the fade adds nothing to the log.
    EXPECT_EQ(delegate->log.size(), 2u);
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_EQ(delegate->log, (Lines{"clicked 1", "willDismiss 1", "didDismiss 1"}));
    EXPECT_FALSE(driver.findText("确定"));
    EXPECT_TRUE(DialogView::visibleDialogs().empty());
    // Once dismissed and faded, the alert has let itself go.
    EXPECT_TRUE(weak.expired());
}

TEST_F(AlertViewTest, TheDelegateIsHeldWeakly)
{
    auto alert = std::make_shared<AlertView>("", "网络错误", delegate, "好");
    std::weak_ptr<AlertLog> weakDelegate = delegate;
    // The test held the delegate's only strong reference, so it expires here.
    delegate.reset();
    EXPECT_TRUE(weakDelegate.expired());
    int handled = -1;
    // With the delegate gone, the click still reaches this handler. "好" is the cancel button, so
    // it reports 0.
    alert->setClickHandler([&](AlertView&, int i) { handled = i; });
    alert->show();
    ASSERT_TRUE(driver.playFramesUntilIdle());
    ASSERT_TRUE(driver.tapText("好"));
    EXPECT_EQ(handled, 0);
}

TEST_F(AlertViewTest, AnActionSheetCancelsOnATapOutside)
{
    auto sheet = std::make_shared<ActionSheet>("", delegate, "取消", "删除", std::vector<std::string>{"拍照", "从相册选择"});
    // A sheet numbers its destructive button first, the other titles next, and cancel last: 0,
    // then 1 and 2, then 3.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showInView(window);
    ASSERT_TRUE(driver.playFramesUntilIdle());
    // This point in the upper middle of the window is outside the sheet's buttons. The tap is
    // reported as the cancel index, 3.
    ASSERT_TRUE(driver.tapAt({187, 100}));
    EXPECT_EQ(delegate->log, (Lines{"sheet 3"}));

    // With an empty destructive title no slot is counted, so "拍照" gets index 0.
    auto again = std::make_shared<ActionSheet>("", delegate, "取消", "", std::vector<std::string>{"拍照"});
    again->showInView(window);
    ASSERT_TRUE(driver.playFramesUntilIdle());
    ASSERT_TRUE(driver.tapText("拍照"));
    EXPECT_EQ(delegate->log.back(), "sheet 0");
}

// A fast second tap lands while the dialog fades in, where one of its buttons will be: neither
// the button nor what lies under the dialog takes it, nor a third right after the fade; once the
// dialog has been in sight for half a second, the same tap picks the button.
TEST_F(AlertViewTest, AlertsAndSheetsTakeNoTouchUntilTheyHaveAppeared)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<DialogView>()> show;
        const char* button;
        const char* clicked;
    };
    const Case cases[] = {
        {"alert", [&] {
             auto a = std::make_shared<AlertView>("提示", "", delegate, "取消", Lines{"确定"});
             a->show();
             return a;
         }, "确定", "clicked 1"},
        {"sheet", [&] {
             auto s = std::make_shared<ActionSheet>("", delegate, "取消", "", Lines{"拍照"});
             s->showInView(window);
             return s;
         }, "拍照", "sheet 0"},
    };
    // A button covering the whole window counts any tap that falls through the dialog.
    int under = 0;
    auto beneath = Button::make(ButtonType::System);
    beneath->setFrame(window->bounds());
    beneath->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++under; });
    window->addSubview(beneath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->log.clear();
        auto dialog = c.show();
        // Layout is forced so the button's frame is final. Its center is converted to the point
        // that window->tap takes, before the fade-in ends.
        dialog->layoutIfNeeded();
        auto button = driver.findText(c.button);
        ASSERT_TRUE(button);
        const Point p = button->convertPoint(button->bounds().center(), nullptr);
        // At 0.15 s the dialog is still fading in, so the tap reaches neither the button nor the
        // button beneath.
        advance(0.15);
        window->tap(p);
        EXPECT_TRUE(delegate->log.empty());
        EXPECT_EQ(under, 0);
        ASSERT_TRUE(driver.playFramesUntilIdle());
        // A tap right after the fade finishes is still ignored. Half a second later the same point
        // picks the button.
        window->tap(p);
        EXPECT_TRUE(delegate->log.empty());
        advance(0.5);
        window->tap(p);
        ASSERT_FALSE(delegate->log.empty());
        EXPECT_EQ(delegate->log.front(), c.clicked);
        // The dismissal is played out before the next case, so only one dialog is on screen at a
        // time.
        ASSERT_TRUE(driver.playFramesUntilIdle());
    }
}

TEST_F(AlertViewTest, AHintHidesAfterItsDelayUnlessShownAgain)
{
    auto host = std::make_shared<View>(window->bounds());
    window->addSubview(host);
    auto hud = ProgressHUD::showHUDAddedTo(host, true);
    hud->setMode(ProgressHUDMode::Text);
    hud->setDetailsLabelText("已加入下载");
    hud->setRemoveFromSuperViewOnHide(true);
    EXPECT_EQ(ProgressHUD::HUDForView(host), hud);
    // A hide is scheduled one second ahead; at 0.9 s the HUD is still registered on its host.
    hud->hide(true, 1);

    advance(0.9);
    EXPECT_EQ(ProgressHUD::HUDForView(host), hud) << "still showing";
    // Shown again (a second hint reuses the overlay): the pending hide is off.
    hud->show(false);
    advance(2);
    EXPECT_TRUE(hud->superview());
    window->updateIfNeeded();
    EXPECT_TRUE(driver.findText("已加入下载"));
    const Rect box = hud->boxFrame();
    // The box is centered on the host, which spans the window: 187.5 and 333.5 are half of 375 and
    // 667.
    EXPECT_NEAR(box.midX(), 187.5, 0.5);
    EXPECT_NEAR(box.midY(), 333.5, 0.5);

    hud->hide(true, 1);
    advance(1);
    // After the one-second delay the HUD is no longer found for its host while it fades. After 0.3
    // s more and a loop turn, it has removed itself from its superview.
    EXPECT_EQ(ProgressHUD::HUDForView(host), nullptr) << "on its way out";
    advance(0.3);
    loop().runUntilIdle();
    EXPECT_FALSE(hud->superview());

    // Loading overlays go all at once.
    auto a = ProgressHUD::showHUDAddedTo(host, false);
    a->setLabelText("加载中");
    auto b = ProgressHUD::showHUDAddedTo(host, false);
    // hideAllHUDsForView returns how many overlays it hid, here both a and b.
    EXPECT_EQ(ProgressHUD::hideAllHUDsForView(host, false), 2);
    EXPECT_TRUE(ProgressHUD::allHUDsForView(host).empty());
}

TEST_F(AlertViewTest, AlertsAndSheetsStackTheirButtonsUnderHairlinesWithTheCancelButtonLastOrApart)
{
    const auto frame = [](const DialogView& dialog, int index) {
        auto view = dialog.buttonViewAtIndex(index);
        return view ? view->frame() : Rect{};
    };
    // Three alert buttons stack; the cancel button goes last wherever it sits in the list.
    auto alert = std::make_shared<AlertView>("提示", "", delegate, "", Lines{"一", "二", "三"});
    // Button 1 is made the cancel button. It is laid out after 2, each 44-point button sitting 0.5
    // below the previous one's bottom.
    alert->setCancelButtonIndex(1);
    alert->show();
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_EQ(frame(*alert, 0).size, (Size{270, 44}));
    EXPECT_EQ(frame(*alert, 2).y(), frame(*alert, 0).maxY() + 0.5);
    EXPECT_EQ(frame(*alert, 1).y(), frame(*alert, 2).maxY() + 0.5) << "the cancel button last";
    // Dismissed without animation, so the sheet that follows is alone on screen.
    alert->dismissWithClickedButtonIndex(1, false);

    // A sheet without a title: its first button at the top of the panel, the next under a
    // hairline, and the cancel button apart at the foot of the window.
    auto sheet = std::make_shared<ActionSheet>("", delegate, "取消", "", Lines{"拍照", "从相册选择"});
    sheet->showInView(window);
    ASSERT_TRUE(driver.playFramesUntilIdle());
    // Buttons are 375 - 16 wide and 57 tall. The second starts at 57.5, under a 0.5 hairline.
    EXPECT_EQ(frame(*sheet, 0), (Rect{0, 0, 375 - 16, 57}));
    EXPECT_EQ(frame(*sheet, 1), (Rect{0, 57.5, 375 - 16, 57}));
    auto cancel = sheet->buttonViewAtIndex(2);
    ASSERT_TRUE(cancel);
    // The cancel button is a direct subview of the sheet, not of the panel. Its bottom sits 8
    // points above the sheet's bottom.
    EXPECT_EQ(cancel->superview().get(), sheet.get());
    EXPECT_EQ(cancel->frame().maxY(), sheet->bounds().height() - 8);
}

// Alert and sheet buttons and the slider's played track take the client's tint, not the
// system blue: an alert the window's (or its own), a sheet the view's it is shown for, while a
// sheet's destructive button stays red.
TEST_F(AlertViewTest, AlertsSheetsAndSlidersTakeTheTintOfWhereTheyAreShown)
{
    const Color green = Color::hex(0x09BC64), brown = Color::hex(0x996633), violet = Color::hex(0x7744CC);
    // Sets the tint that views without a tint of their own pick up; both alert buttons show it.
    View::setAppearanceTintColor(green);
    auto titleColor = [](const DialogView& dialog, int index) {
        auto button = std::dynamic_pointer_cast<Button>(dialog.buttonViewAtIndex(index));
        return button ? button->titleLabel()->textColor() : Color{};
    };

    auto alert = std::make_shared<AlertView>("提示", "确定退出吗？", delegate, "取消", Lines{"确定"});
    alert->show();
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_EQ(titleColor(*alert, 0), green);
    EXPECT_EQ(titleColor(*alert, 1), green);
    // Setting the alert's own tint recolors its buttons at once, with no frames played.
    alert->setTintColor(violet);
    EXPECT_EQ(titleColor(*alert, 1), violet) << "an alert's own tint";
    alert->dismissWithClickedButtonIndex(0, false);

    auto host = std::make_shared<View>(window->bounds());
    host->setTintColor(brown);
    window->addSubview(host);
    auto sheet = std::make_shared<ActionSheet>("", delegate, "取消", "删除", Lines{"拍照"});
    // The sheet takes the host's brown for its other and cancel buttons. Only the destructive one
    // stays red.
    sheet->showInView(host);
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_EQ(titleColor(*sheet, 0), Color::red()) << "destructive";
    EXPECT_EQ(titleColor(*sheet, 1), brown);
    EXPECT_EQ(titleColor(*sheet, 2), brown);
    sheet->dismissWithClickedButtonIndex(2, false);
    ASSERT_TRUE(driver.playFramesUntilIdle());

    // The played part of the track, drawn left of the thumb.
    auto slider = std::make_shared<Slider>(Rect{20, 300, 300, 31});
    slider->setValue(0.8);
    host->addSubview(slider);
    auto played = [&](const Color& want) {
        const Color c = slider->snapshot(2)->pixel(80, 31);
        // Each color channel may differ by under 0.01, so a rendered pixel matches despite
        // rounding.
        return std::abs(c.r - want.r) < 0.01 && std::abs(c.g - want.g) < 0.01 && std::abs(c.b - want.b) < 0.01;
    };
    EXPECT_TRUE(played(brown));
    slider->setMinimumTrackTintColor(violet);
    EXPECT_TRUE(played(violet));
}
