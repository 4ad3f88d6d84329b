#pragma once

#include <functional>
#include <memory>

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/Button.h"

// The sign-out row: a green "退出登录" button at the bottom of a 76-point row.
class LMSettingLogoutCellItem : public WTableViewCellItem {
public:
    const std::function<void()>& complete() const { return m_complete; }
    std::shared_ptr<LMSettingLogoutCellItem> applyComplete(std::function<void()> complete);

    std::string cellClass() const override { return "LMSettingLogoutCell"; }
    double heightForTableView(ui::TableView&) override { return 76; }

private:
    std::function<void()> m_complete;
};

class LMSettingLogoutCell : public WTableViewCell {
public:
    LMSettingLogoutCell();

    const std::shared_ptr<ui::Button>& logoutBtn() const { return m_logoutBtn; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;
    // Signs out, in this order: the account session, the push binding (with the user id read
    // before it is cleared), the current user, the delivery addresses; then the row's callback.
    // Nothing asks first and nothing waits for the requests it starts.
    void logout();

private:
    std::shared_ptr<ui::Button> m_logoutBtn;
    std::function<void()> m_complete;
};
