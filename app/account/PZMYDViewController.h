#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/LMRequestGate.h"
#include "app/kit/WListTableViewController.h"
#include "app/kit/WTableCellGroupStyleItem.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// One answer of the survey, 55 points high, ticked or not.
class PZSatisfyTableCellItem : public WTableCellGroupStyleItem {
public:
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    std::string cellClass() const override { return "PZSatisfyTableCell"; }
    double heightForTableView(ui::TableView&) override { return 55; }

private:
    std::string m_title;
    bool m_selected = false;
};

class PZSatisfyTableCell : public WTableGroupStyleCell {
public:
    PZSatisfyTableCell();

    const std::shared_ptr<ui::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ui::ImageView>& selectImageView() const { return m_selectImageView; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;
    // A touched row shows no highlight.
    void setHighlighted(bool, bool = false) override {}

private:
    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<ui::ImageView> m_selectImageView;
    std::shared_ptr<ui::View> m_line;
};

// The satisfaction survey behind "lm://nps": how willing the learner is to recommend the product,
// 10 down to 0; "提交" posts the ticked score to the satisfaction-score service as a plain form
// without the common fields. Nothing is sent before a row is ticked, and one score goes once
// however fast the taps.
// Main thread only.
class PZMYDViewController : public WListTableViewController, public ui::AlertViewDelegate {
public:
    PZMYDViewController();

    std::string title() const override { return "满意度调查"; }
    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    void viewDidLoad() override;
    void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                         const std::optional<ui::IndexPath>& indexPath) override;
    void alertView_clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    void sendMYD();

    std::vector<std::string> m_dataList;
    std::shared_ptr<PZSatisfyTableCellItem> m_selectedItem;
    std::shared_ptr<ui::Button> m_sendBtn;
    // "提交" stays off from its tap: after a failure it takes taps again; after a success the
    // thank-you alert closes the survey, so it stays off.
    LMRequestGate m_sending;
};
