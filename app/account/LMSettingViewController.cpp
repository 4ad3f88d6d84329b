/*
 * Builds one section of settings rows: two switch rows, a note about the system's notification
 * settings, and an about row that opens the about screen. Each switch row stores its state in the
 * setting store and then acts on the push client. Thin placeholder rows space the groups. The
 * switch handlers come from onSwitch, which acts only on bool values, and dismiss empties the
 * table before popping.
 */
#include "app/account/LMSettingViewController.h"

#include "app/account/LMSettingHeaderCellItem.h"
#include "app/account/LMSettingRemindCellItem.h"
#include "app/Classes/Session/WUser.h"
#include "app/Classes/Rows/LMTablePlaceHolderItem.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/Classes/Settings/LMSettingStore.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "app/messages/PZPushClient.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMSettingViewController);

namespace {

// A turn of the switch stores the new state and hands it on; a tap on the row body comes
// without a state and changes nothing.
WTableViewCellItem::ActionBlock onSwitch(void (*store)(bool), std::function<void(bool)> apply)
{
    return [store, apply = std::move(apply)](const std::shared_ptr<ui::TableView>&, const core::Value& info) {
        // A tap on the row body passes a non-bool value, so it stops here before storing anything.
        if (info.type() != core::Value::Type::Bool)
            return;
        const bool on = info.boolValue();
        // The store is written before the push client is called.
        store(on);
        apply(on);
    };
}

} // namespace

void LMSettingViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    auto table = tableView();
    table->setFrame(boundsUnderPZNavigationBar());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(WColorWithHex(0xF0F0F0));
    setItems(generateTableData());
}

std::vector<std::shared_ptr<WTableSection>> LMSettingViewController::generateTableData()
{
    LM_ASSERT_MAIN();
    Items rows;
    rows.push_back(std::make_shared<LMTablePlaceHolderItem>(5));
    rows.push_back(std::make_shared<LMSettingRemindCellItem>()
                       ->applyOn(LMSettingStore::isRemindOn(), "包含直播课程提醒，快过期课程提醒，建议开启")
                       ->applyTitle("课程提醒")
                       ->applyActionBlock(onSwitch(&LMSettingStore::setRemindOn, [](bool on) {
                           PZLogEvent("AccountSetRemindSwitchBtn");
                           // Turning reminders off also turns push off; turning them on only
                           // stores the state and logs the event.
                           if (!on)
                               PZPushClient::sharedInstance()->offPush();
                       })));
    // One device pixel; on a 2x screen this is a 0.5-point gap between the two switch rows.
    rows.push_back(std::make_shared<LMTablePlaceHolderItem>(1 / ui::Screen::main().scale()));
    rows.push_back(std::make_shared<LMSettingRemindCellItem>()
                       ->applyOn(LMSettingStore::isPushOn(), "系统会定时推送一些备考信息，建议开启")
                       ->applyTitle("消息推送设置")
                       ->applyActionBlock(onSwitch(&LMSettingStore::setPushOn, [](bool on) {
                           // Read at the moment of the turn, so the user signed in then is the one
                           // bound or unbound.
                           const std::string userID = WUser::sharedInstance()->userID();
                           if (on)
                               PZPushClient::sharedInstance()->bindUser(userID);
                           else
                               PZPushClient::sharedInstance()->unbindUser(userID);
                       })));
    rows.push_back(std::make_shared<LMSettingHeaderCellItem>()->applyTitle(
        "在iPhone的“设置-通知”功能中找到应用程序“Morvane”可以更改Morvane的消息推送提醒设置"));
    rows.push_back(std::make_shared<LMSettingBasicCellItem>()->applyTitle("关于Morvane")->applyShowIndicator(true)->applyActionBlock(
        [](const std::shared_ptr<ui::TableView>&, const core::Value&) {
            PZLogEvent("AccountAboutTab");
            // Opens the about screen with an empty query.
            URLAction::openWithQuery("lm://about", {}, true);
        }));
    return {WTableSection::make(std::move(rows))};
}

void LMSettingViewController::dismiss()
{
    LM_ASSERT_MAIN();
    // The rows go first, then the screen pops with animation; with no navigation controller, only
    // the rows are dropped.
    setItems({});
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
