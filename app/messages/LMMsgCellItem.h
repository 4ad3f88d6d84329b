#pragma once

#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Layer.h"

// One message of the message centre, at once its row: a white card with the title, the send
// time and the HTML content as attributed text whose links open through the route map.
//   auto items = WObject::arrayWithDicionaryArray<LMMsgCellItem>(reply["data"]);
// The content is rendered once, when the item is made. Main thread only.
class LMMsgCellItem : public WTableViewCellItem {
public:
    std::string title;
    std::string content; // an HTML fragment
    double sendTime = 0; // milliseconds since 1970
    std::string sender;
    std::string msgId;
    ui::AttributedString attributedContent;

    std::string cellClass() const override { return "LMMsgCell"; }
    void updateWithDictionary(const core::Json& dictionary) override;
    // The content's height at the table width less 36, plus 105 for the title, time and gaps.
    double heightForTableView(ui::TableView& tableView) override;

    // The send time as the card shows it, in the device's time zone.
    std::string sendTimeText() const;

protected:
    void mapFields(WMapper& map) override;
};

class LMMsgCell : public WTableViewCell {
public:
    LMMsgCell();

    const std::shared_ptr<WLabel>& webView() const { return m_webView; }
    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<WLabel>& timeLabel() const { return m_timeLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_webView;
    std::shared_ptr<WLabel> m_titleLabel;
    std::shared_ptr<WLabel> m_timeLabel;
    std::shared_ptr<ui::Layer> m_line;
};
