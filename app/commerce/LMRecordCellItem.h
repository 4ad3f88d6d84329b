#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"

// One coin record, a recharge or a consumption, as the coin account screen lists it; filled from
// a record of "user/goldCoinRecord.json".
//   auto records = WObject::arrayWithDicionaryArray<LMRecordCellItem>(data);
class LMRecordCellItem : public WTableViewCellItem {
public:
    int coinNum = 0;
    // Milliseconds since 1970.
    int64_t time = 0;
    // time as "MM/dd HH:mm" in the device's zone, "yyyy/MM/dd HH:mm" in another year than the
    // clock's; worked out after every fill.
    std::string timeStr;

    void updateWithDictionary(const core::Json& dictionary) override;
    std::string cellClass() const override { return "LMRecordCell"; }
    double heightForTableView(ui::TableView&) override { return 40; }

protected:
    void mapFields(WMapper& map) override;
};

// White, without separator: the coins at the left, the time at the right.
class LMRecordCell : public WTableViewCell {
public:
    LMRecordCell();

    const std::shared_ptr<WLabel>& coinLabel() const { return m_coinLabel; }
    const std::shared_ptr<WLabel>& timeLabel() const { return m_timeLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_coinLabel, m_timeLabel;
};
