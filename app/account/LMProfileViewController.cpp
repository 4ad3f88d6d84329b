/*
 * Lists the avatar row, the nickname row and a sign-out row, built from the current user on load
 * and again on every appearance; signing out shows a hint and closes the screen a second later.
 */
#include "app/account/LMProfileViewController.h"

#include "app/account/LMProfileCellItem.h"
#include "app/account/LMSettingLogoutCellItem.h"
#include "app/Classes/Session/WUser.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMProfileViewController);

void LMProfileViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    auto table = tableView();
    table->setBackgroundColor(WColorWithHex(0xF0F0F0));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    setOneDItems(generateItems());
}

void LMProfileViewController::viewDidAppear(bool animated)
{
    LM_ASSERT_MAIN();
    WListTableViewController::viewDidAppear(animated);
    setOneDItems(generateItems());
}

WListTableViewController::Items LMProfileViewController::generateItems()
{
    LM_ASSERT_MAIN();
    auto user = WUser::sharedInstance();
    // Closures stored in the rows hold only a weak pointer, so the table's items do not keep the
    // screen alive.
    auto weak = weakSelf<LMProfileViewController>();
    auto signedOut = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->showHint("退出登录", 0.8);
        // A one-shot timer at 1 second, after the 0.8-second hint; it is given the weak pointer,
        // not the screen.
        core::Timer::schedule(1, false, core::guarded(weak, [](LMProfileViewController& screen, core::Timer&) { screen.dismiss(); }));
    };
    // The avatar row has an icon and an empty description, so it shows the picture; the nickname
    // row has the name as text, and an empty name brings back the placeholder picture.
    return {std::make_shared<LMProfileCellItem>()->applyIcon(user->userIcon(), "")->applyTitle("头像")->applyShowIndicator(false),
            std::make_shared<LMProfileCellItem>()->applyIcon("", user->userName())->applyTitle("昵称")->applyShowIndicator(false),
            std::make_shared<LMSettingLogoutCellItem>()->applyComplete(signedOut)};
}
