#include <algorithm>
#include <cstdlib>

#include "app/Classes/Settings/LMSettings.h"
#include "app/account/PZNetLoginViewController.h"
#include "app/account/PZNetLoginWebViewController.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigationController.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "testing/AccountServerFixture.h"
#include "testing/UIDriver.h"

namespace {

class PZNetLoginViewControllerTest : public lmtest::AccountServerFixture {
protected:
    void SetUp() override
    {
        AccountServerFixture::SetUp();
        openForm();
    }
    // The form in its navigation controller, in a window of the screen's size.
    void openForm()
    {
        form = std::make_shared<PZNetLoginViewController>();
        navigation = std::make_shared<WNavigationController>();
        navigation->init();
        navigation->initWithRootViewController(form);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        ui.playFramesUntilIdle();
    }
    // The form's parts, found in its view tree.
    std::shared_ptr<InsetsTextField> accountField() { return lmtest::viewsIn<InsetsTextField>(form->view()).at(0); }
    std::shared_ptr<InsetsTextField> passwordField() { return lmtest::viewsIn<InsetsTextField>(form->view()).at(1); }
    std::shared_ptr<ui::View> fields() { return accountField()->superview(); }
    std::shared_ptr<ui::TableView> completions() { return lmtest::viewIn<ui::TableView>(form->view()); }
    std::shared_ptr<ui::Button> loginButton() { return std::dynamic_pointer_cast<ui::Button>(ui.findText("登录")); }

    // What the completion list shows, as the learner sees it: each row's text, scrolled to.
    std::vector<std::string> shownTips()
    {
        std::vector<std::string> shown;
        auto table = completions();
        if (table->isHidden())
            return shown;
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
            table->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::None, false);
            window->updateIfNeeded();
            auto cell = table->cellForRowAtIndexPath({0, row});
            shown.push_back(cell ? cell->textLabel()->text() : "(no cell)");
        }
        return shown;
    }
    // Fills the fields, touches beside them to close the keyboard and signs in with the button;
    // answers the hint shown.
    std::string signInHint(const std::string& account, const std::string& password)
    {
        EXPECT_TRUE(ui.tap(accountField()));
        accountField()->setText(account);
        EXPECT_TRUE(ui.tap(passwordField()));
        passwordField()->setText(password);
        EXPECT_TRUE(ui.tapAt({5, 600}));
        ui.playFramesUntilIdle();
        EXPECT_TRUE(ui.tap(loginButton())) << ui.dumpTree();
        std::string hint;
        ui.playFramesUntil([&] {
            auto hud = ui::ProgressHUD::HUDForView(form->view());
            hint = hud && hud->mode() == ui::ProgressHUDMode::Text ? hud->detailsLabelText() : "";
            return !hint.empty();
        });
        advance(2);
        return hint;
    }

    std::shared_ptr<PZNetLoginViewController> form;
    std::shared_ptr<WNavigationController> navigation;
    std::shared_ptr<ui::Window> window;
    lmtest::UIDriver ui;
};

// The passport page's tool button drawn with the named image.
std::shared_ptr<ui::Button> toolButton(PZNetLoginWebViewController& page, const std::string& image)
{
    for (const auto& b : lmtest::viewsIn<ui::Button>(page.view()))
        if (b->imageForState(ui::ControlState::Normal) == ui::Image::named(image))
            return b;
    return nullptr;
}

std::vector<std::string> with(const std::string& prefix, std::vector<std::string> domains)
{
    for (auto& d : domains)
        d = prefix + d;
    return domains;
}

} // namespace

TEST_F(PZNetLoginViewControllerTest, TheAccountFieldOffersMailDomainCompletions)
{
    const auto all = LMSettings::shared().texts("mailDomains");
    ASSERT_EQ(all.size(), 11u);
    struct Case {
        const char* before;
        const char* typed;
        const char* text; // the field afterwards
        std::vector<std::string> tips;
        double height;
    };
    const Case cases[] = {
        {"", "ann", "ann", with("ann@", all), 120},
        {"", "ann@", "ann@", with("ann@", all), 120},
        {"ann@", "k", "ann@k", {"ann@kelvora.com", "ann@kelvora.cn", "ann@kelvora.net", "ann@kelvora.org", "ann@kelvora.com.cn"}, 120},
        {"ann@", "v", "ann@v", {"ann@vip.kelvora.com", "ann@vip.kelvora.cn"}, 60},
        {"ann@", "elvora", "ann@elvora", {}, 60},           // only a domain's beginning counts
        {"ann@", "q", "ann@q", {"ann@quickmail.test"}, 30},
        {"", "ann", "ann", with("ann@", all), 30},          // the list keeps its last height
        {"ann@v", "@", "ann@v", {}, 30},                    // a second "@" is refused
        {"", "@", "", {}, 30},                              // a lone "@" clears the field
        {"ann@q", "uickmail.test", "ann@quickmail.test", {"ann@quickmail.test"}, 30},
    };
    ASSERT_TRUE(ui.tap(accountField()));
    ASSERT_TRUE(ui.typeText("ann"));
    ui.playFramesUntilIdle();
    const char* dir = std::getenv("LM_SCREENSHOTS");
    EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / "mail-sign-in.png"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.typed);
        accountField()->setText(c.before);
        ASSERT_TRUE(ui.typeText(c.typed));
        ui.playFramesUntilIdle();
        EXPECT_EQ(accountField()->text(), c.text);
        EXPECT_EQ(shownTips(), c.tips);
        EXPECT_EQ(completions()->frame().height(), c.height);
    }

    accountField()->setText("");
    ASSERT_TRUE(ui.typeText("ann"));
    EXPECT_FALSE(loginButton()->isEnabled()) << "typing alone enables nothing";

    ASSERT_TRUE(ui.tapRow(0, 1));
    EXPECT_EQ(accountField()->text(), "ann@kelvora.cn");
    EXPECT_TRUE(completions()->isHidden());
    EXPECT_TRUE(passwordField()->isFirstResponder());
    EXPECT_TRUE(loginButton()->isEnabled()) << "the account field ended editing with a text";
}

// The clear button (shown on both fields whatever the focus) starts editing: the keyboard comes up
// and keys go to the emptied field; two emptied fields grey the sign-in button at once.
TEST_F(PZNetLoginViewControllerTest, TheClearButtonStartsEditingAndTheButtonFollowsTheText)
{
    auto tapClear = [&](const std::shared_ptr<InsetsTextField>& field) {
        const ui::Rect button = field->convertRect(field->clearButtonRectForBounds(field->bounds()), nullptr);
        return ui.tapAt({button.midX(), button.midY()});
    };
    // A touch beside the fields, above the keys, closes the completions over the password field.
    ASSERT_TRUE(ui.typeText(accountField(), "ann@kelvora.com"));
    ASSERT_TRUE(ui.tapAt({5, 255}));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.typeText(passwordField(), "pw"));
    ASSERT_TRUE(ui.tapAt({5, 255}));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(loginButton()->isEnabled());
    ASSERT_FALSE(ui::Keyboard::shared().isVisible());

    ASSERT_TRUE(tapClear(accountField()));
    ui.playFramesUntilIdle();
    EXPECT_EQ(accountField()->text(), "");
    EXPECT_TRUE(accountField()->isFirstResponder());
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_TRUE(loginButton()->isEnabled()) << "the password still holds text";
    ASSERT_TRUE(ui.typeText("bob"));
    EXPECT_EQ(accountField()->text(), "bob");
    ASSERT_TRUE(ui.deleteBackward(3));

    // The password's button, while the account field is focused.
    ASSERT_TRUE(tapClear(passwordField()));
    ui.playFramesUntilIdle();
    EXPECT_EQ(passwordField()->text(), "");
    EXPECT_TRUE(passwordField()->isFirstResponder());
    EXPECT_FALSE(loginButton()->isEnabled()) << "green over two empty fields";
    ASSERT_TRUE(ui.typeText("x"));
    EXPECT_FALSE(loginButton()->isEnabled()) << "typing alone enables nothing";
    ASSERT_TRUE(ui.tapAt({5, 255}));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(loginButton()->isEnabled());
}

// The app tints everything green; on these white fields the caret is drawn black.
TEST_F(PZNetLoginViewControllerTest, BothFieldsDrawABlackCaret)
{
    ui::View::setAppearanceTintColor(WColorWithHex(0x09BC64)); // as the app does at launch
    for (const auto& field : {accountField(), passwordField()}) {
        SCOPED_TRACE(field == accountField() ? "account" : "password");
        ASSERT_TRUE(ui.tap(field));
        ui.playFramesUntilIdle();
        // Half a second apart the caret has blinked: the pixels that changed are the caret's.
        auto first = field->snapshot(2);
        advance(0.5);
        auto second = field->snapshot(2);
        int black = 0, coloured = 0;
        for (int x = 0; x < first->pixelWidth(); ++x)
            for (int y = 0; y < first->pixelHeight(); ++y) {
                const ui::Color a = first->pixel(x, y), b = second->pixel(x, y);
                if (a == b)
                    continue;
                const ui::Color ink = a.r + a.g + a.b < b.r + b.g + b.b ? a : b;
                // Its edges blend with the white field: grey, never a hue.
                black += std::max({ink.r, ink.g, ink.b}) < 0.15;
                coloured += std::max({ink.r, ink.g, ink.b}) - std::min({ink.r, ink.g, ink.b}) > 0.1;
            }
        EXPECT_GT(black, 40) << "a black caret two points wide blinks in the field";
        EXPECT_EQ(coloured, 0) << "caret pixels in a colour";
        ASSERT_TRUE(ui.tapAt({5, 600}));
        ui.playFramesUntilIdle();
    }
    const char* dir = std::getenv("LM_SCREENSHOTS");
    ASSERT_TRUE(ui.tap(passwordField()));
    ASSERT_TRUE(ui.typeText("secret"));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / "mail-sign-in-caret.png"));
}

TEST_F(PZNetLoginViewControllerTest, ThePasswordIsHiddenFromTheStart)
{
    EXPECT_TRUE(passwordField()->isSecureTextEntry());
    ASSERT_TRUE(ui.tap(passwordField()));
    ASSERT_TRUE(ui.typeText("secret"));
    EXPECT_TRUE(passwordField()->isSecureTextEntry()) << "while it is typed, before any end of editing";
}

TEST_F(PZNetLoginViewControllerTest, EachFailureShowsItsHintAndTheFormStays)
{
    const std::pair<core::Json, const char*> cases[] = {
        {{{"tpcode", 460}}, "密码错误"},     {{{"tpcode", 420}}, "用户不存在"},
        {{{"tpcode", 422}}, "账户被锁定"},   {{{"tpcode", 412}}, "登录错误超过6次"},
        {{{"tpcode", 503}}, "服务器错误"},   {{{"tpcode", 401}}, "登录失败"},
        {{{"msg", "no"}}, "登录失败"},
    };
    replyAccount("rp", {{"pci", "p"}});
    for (const auto& [reply, hint] : cases) {
        SCOPED_TRACE(hint);
        replyAccount("login", reply);
        EXPECT_EQ(signInHint("ann@kelvora.com", "pw"), hint);
        EXPECT_EQ(accountField()->text(), "ann@kelvora.com");
    }
    EXPECT_EQ(navigation->viewControllers().front(), form);

    server.clearRequests();
    EXPECT_EQ(signInHint("", "pw"), "用户名不能为空");
    EXPECT_EQ(signInHint("ann", ""), "密码不能为空");
    EXPECT_TRUE(accountRequests("login").empty());
}

// On a 480-point screen the keyboard would cover the fields: the form lifts so the focused field
// stays clear of it, and a touch beside the fields puts the form back.
TEST_F(PZNetLoginViewControllerTest, TheFormLiftsAboveTheKeyboardOnAShortScreen)
{
    ui::Screen::main().setSize({320, 480});
    openForm();

    const double resting = fields()->frame().y();
    const double height = fields()->frame().height();
    ASSERT_EQ(resting + height, 480);
    struct Case {
        const char* field;
        std::shared_ptr<ui::View> view;
        double fieldTop;
    } cases[] = {{"account", accountField(), 85}, {"password", passwordField(), 149}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The field's top plus a bar and the completion list must stay above a 246-point keyboard.
        const double lift = c.fieldTop + 44 + 120 - (height - 246);
        ASSERT_GT(lift, 0);
        ASSERT_TRUE(ui.tap(c.view));
        advance(0.15);
        EXPECT_GT(fields()->presentationFrame().y(), resting - lift) << "it moves over 0.3 s";
        advance(0.2);
        EXPECT_EQ(fields()->frame().y(), resting - lift);
        EXPECT_EQ(fields()->presentationFrame().y(), resting - lift);

        // Above the keyboard panel, which takes the taps on its own keys.
        ASSERT_TRUE(ui.tapAt({5, 255}));
        advance(0.35);
        EXPECT_EQ(fields()->frame().y(), resting);
        EXPECT_FALSE(c.view->isFirstResponder());
    }
}

TEST_F(PZNetLoginViewControllerTest, PassportPagesOpenInTheirOwnScreenWithHistoryButtons)
{
    LMSettings::shared().setText("passportHost", server.host("account"));
    server.reply("GET", "account", "/reg/regClient.jsp", lmdemo::Reply::text("<title>注册</title><a href='/x'>x</a>", "text/html"));
    server.reply("GET", "account", "/x", lmdemo::Reply::text("<title>X</title>", "text/html"));

    ASSERT_TRUE(ui.tapText("注册新账号"));
    ui.playFramesUntilIdle();
    auto page = std::dynamic_pointer_cast<PZNetLoginWebViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "注册新账号");
    auto web = lmtest::viewIn<ui::WebView>(page->view());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->request().url, "http://" + server.host("account") + "/reg/regClient.jsp?from=plinthar.ios");
    ASSERT_TRUE(ui.playFramesUntil([&] { return web->pageTitle() == "注册"; }));
    EXPECT_FALSE(toolButton(*page, "goback")->isEnabled());
    EXPECT_FALSE(toolButton(*page, "goforward")->isEnabled());

    web->followLink("/x");
    ASSERT_TRUE(ui.playFramesUntil([&] { return toolButton(*page, "goback")->isEnabled(); }));
    ASSERT_TRUE(ui.tap(toolButton(*page, "goback")));
    ASSERT_TRUE(ui.playFramesUntil([&] { return toolButton(*page, "goforward")->isEnabled(); }));
    EXPECT_EQ(web->pageTitle(), "注册");
    EXPECT_EQ(server.requests("account", "/reg/regClient.jsp").at(0).param("from"), "plinthar.ios");

    // Reload asks the host for the page shown again.
    const size_t loads = server.requests("account", "/reg/regClient.jsp").size();
    ASSERT_TRUE(ui.tap(toolButton(*page, "refresh")));
    ASSERT_TRUE(ui.playFramesUntil([&] { return server.requests("account", "/reg/regClient.jsp").size() > loads && !web->isLoading(); }));
    EXPECT_EQ(web->pageTitle(), "注册");
}
