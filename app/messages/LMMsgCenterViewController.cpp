/*
 * Lists the learner's messages. A pull to refresh fetches the first page and replaces the list. A
 * load more fetches the page after the last send time and appends it. After either, showMessages
 * rebuilds the rows and m_endTime from m_msgs, and an empty list shows a single no-messages row.
 * The first refresh is triggered as soon as the view loads.
 */
#include "app/messages/LMMsgCenterViewController.h"

#include "app/kit/WHelpers.h"
#include "app/Classes/Rows/LMNoMsgCellItem.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMMsgCenterViewController);

namespace {

std::vector<std::shared_ptr<LMMsgCellItem>> page(const core::Json& data)
{
    // Data that is not a list of messages gives an empty page rather than a failure.
    return WObject::arrayWithDicionaryArray<LMMsgCellItem>(data).value_or(std::vector<std::shared_ptr<LMMsgCellItem>>{});
}

} // namespace

LMMsgCenterViewController::LMMsgCenterViewController()
    : m_manager(LMHTTPManager::courseManager())
{
}

void LMMsgCenterViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    auto table = tableView();
    table->setBackgroundColor(WColorWithHex(0xF0F0F0));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    prlmWrapper()->triggerPullToRefresh();
}

void LMMsgCenterViewController::viewDidLayoutSubviews()
{
    WListTableViewController::viewDidLayoutSubviews();
    tableView()->setFrame(boundsUnderPZNavigationBar());
}

void LMMsgCenterViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper& driver)
{
    LM_ASSERT_MAIN();
    const auto weak = weakSelf<LMMsgCenterViewController>();
    m_manager->GET("msg.json", {{"len", kPageSize}},
                   LMEnvelopeHandler([weak, driver = driver.shared_from_this()](auto&, const core::Json& data,
                                                                                const std::optional<std::string>& error) {
                       // The controller is locked by hand rather than guarded, so the refresh
                       // indicator is always stopped even when the controller is gone. The driver
                       // is held strongly for that.
                       if (auto self = weak.lock()) {
                           if (error) {
                               self->showHint(*error, 1);
                           } else {
                               self->m_msgs = page(data);
                               // A full page of ten means there may be more; nine or fewer stops
                               // further load mores. On error, the list and this flag stay as they
                               // were.
                               driver->setHasMore(self->m_msgs.size() > kPageSize - 1);
                               self->showMessages();
                           }
                       }
                       driver->didFinishRefreshing();
                   }));
}

void LMMsgCenterViewController::scrollView_didTriggerLoadMore(ui::ScrollView&, WPRLMWrapper& driver)
{
    LM_ASSERT_MAIN();
    const auto weak = weakSelf<LMMsgCenterViewController>();
    const auto weakDriver = std::weak_ptr<WPRLMWrapper>(driver.shared_from_this());
    m_manager->GET("msg.json", {{"endTime", m_endTime}, {"len", kPageSize}},
                   LMEnvelopeHandler(core::guarded(weak, [this, weakDriver](auto&, const core::Json& data,
                                                                            const std::optional<std::string>& error) {
                       auto driver = weakDriver.lock();
                       if (error) {
                           showHint(*error, 1);
                       } else {
                           auto more = page(data);
                           if (driver)
                               driver->setHasMore(more.size() > kPageSize - 1);
                           m_msgs.insert(m_msgs.end(), more.begin(), more.end());
                           showMessages();
                       }
                       if (driver)
                           driver->didFinishLoadMore();
                   })));
}

void LMMsgCenterViewController::showMessages()
{
    // The next load more starts from the last listed message's send time, or from 0 when the list
    // is empty.
    m_endTime = m_msgs.empty() ? 0 : m_msgs.back()->sendTime;
    if (m_msgs.empty()) {
        setOneDItems(Items{std::make_shared<LMNoMsgCellItem>()});
        return;
    }
    setOneDItems(Items(m_msgs.begin(), m_msgs.end()));
}
