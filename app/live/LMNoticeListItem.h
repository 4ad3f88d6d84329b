#pragma once

#include <memory>
#include <string>

#include "app/Classes/Rows/LMNoMsgCellItem.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"

class WLabel;

// One notice of a lesson, at once its row: the notice's HTML text over its send time. A notice
// taller than the fold shows 80 points of itself and an expand button; the open state lives in
// the item, so it survives reuse.
//   auto notices = WObject::arrayWithDicionaryArray<LMNoticeListItem>(reply["value"]);
// Main thread.
class LMNoticeListItem : public WTableViewCellItem {
public:
    // A folded notice is this high.
    static constexpr double kFoldedHeight = 80;

    std::string courseId;
    int expiredTime = 0;
    std::string groupId;
    std::string noticeId;
    std::string lessonId;
    std::string sendMode;
    double sendTime = 0; // milliseconds since 1970
    bool showInRecord = false;
    std::string target;
    std::string type;
    std::string value; // HTML, entities decoded
    double cellHeight = 60;
    std::string sendTimeStr;
    ui::AttributedString aStr;
    bool isOpen = false;

    void updateWithDictionary(const core::Json& dictionary) override;
    std::string cellClass() const override { return "LMNoticeListCell"; }
    double heightForTableView(ui::TableView& tableView) override;

    // A send time as the row shows it, in the device's time zone: 2016年3月5日 09:07:30.
    static std::string sendTimeText(double milliseconds);

protected:
    void mapFields(WMapper& map) override;
};

class LMNoticeListCell : public WTableViewCell {
public:
    LMNoticeListCell();

    const std::shared_ptr<WLabel>& timeLabel() const { return m_timeLabel; }
    const std::shared_ptr<WLabel>& contentLabel() const { return m_contentLabel; }
    const std::shared_ptr<ui::Button>& expandButton() const { return m_expandButton; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    // The expand button: opens or folds the notice and has the list re-measure its row.
    void collaspan();
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_timeLabel;
    std::shared_ptr<WLabel> m_contentLabel;
    std::shared_ptr<ui::Button> m_expandButton;
    std::shared_ptr<ui::Layer> m_line;
};

// The notice list's empty row: "暂时没有公告" on grey, 100 points high.
class LMNoNoticeCellItem : public LMNoMsgCellItem {
public:
    using LMNoMsgCellItem::LMNoMsgCellItem;
    std::string cellClass() const override { return "LMNoNoticeCell"; }
    double heightForTableView(ui::TableView&) override { return 100; }
};

class LMNoNoticeCell : public LMNoMsgCell {
public:
    LMNoNoticeCell();
    void layoutSubviews() override;
};
