#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WListTableViewController.h"
#include "app/messages/LMMsgCellItem.h"

// The message centre behind "lm://msgCenter": the messages the platform sent the learner, ten
// a page from the course API's "msg.json", newest pages appended as the list is pulled up.
//   URLAction::open("lm://msgCenter");
// A failed page shows its error as a hint and leaves the list as it was. Main thread only.
class LMMsgCenterViewController : public WListTableViewController {
public:
    static constexpr int kPageSize = 10;

    LMMsgCenterViewController();

    std::string title() const override { return "我的消息"; }
    bool enablePullToRefresh() const override { return true; }
    bool enableLoadMore() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void scrollView_didTriggerLoadMore(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;

private:
    void showMessages();

    std::shared_ptr<LMHTTPManager> m_manager;
    // The send time of the last message listed, 0 with none; the next page starts after it.
    double m_endTime = 0;
    std::vector<std::shared_ptr<LMMsgCellItem>> m_msgs;
};
