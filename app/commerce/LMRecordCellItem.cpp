/*
 * Turns a coin record into a table row. mapFields reads "coinNum" and "time", then
 * updateWithDictionary derives timeStr from time, and the cell shows the coins and timeStr in two
 * labels that are placed on each layout pass. An item of another type blanks both labels.
 */
#include "app/commerce/LMRecordCellItem.h"

#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Clock.h"
#include "platform/core/DateFormatter.h"

LM_REGISTER_CLASS(WTableViewCell, LMRecordCell);

void LMRecordCellItem::mapFields(WMapper& map)
{
    WTableViewCellItem::mapFields(map);
    map("coinNum", coinNum)("time", time);
}

void LMRecordCellItem::updateWithDictionary(const core::Json& dictionary)
{
    WTableViewCellItem::updateWithDictionary(dictionary);
    // time is in milliseconds, so 1500 gives 1.5 seconds for the formatter.
    const double seconds = double(time) / 1000;
    // Records go back years: a date of another year than this one says which.
    const core::DateFormatter year("yyyy");
    // The years are compared as formatted text, so a record from late in the previous year shows
    // its year.
    const bool thisYear = year.stringFromDate(seconds) == year.stringFromDate(core::now());
    timeStr = core::DateFormatter(thisYear ? "MM/dd HH:mm" : "yyyy/MM/dd HH:mm").stringFromDate(seconds);
}

LMRecordCell::LMRecordCell()
{
    setCellBackgroundColor(ui::Color::white());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto label = [this](double size, ui::TextAlignment alignment) {
        auto l = std::make_shared<WLabel>();
        l->setFont(WSystemFont(size));
        l->setTextColor(WColorWithHexAlpha(0x000000, 0.54));
        l->setTextAlignment(alignment);
        contentView()->addSubview(l);
        return l;
    };
    m_coinLabel = label(14, ui::TextAlignment::Left);
    m_timeLabel = label(12, ui::TextAlignment::Right);
}

void LMRecordCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto record = std::dynamic_pointer_cast<LMRecordCellItem>(item);
    m_coinLabel->setText(record ? std::to_string(record->coinNum) + "学习币" : std::string());
    m_timeLabel->setText(record ? record->timeStr : std::string());
    setNeedsLayout();
}

void LMRecordCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect content = contentView()->bounds();
    // Both labels are sized to their text and centred vertically; then the coins go 16 points from
    // the left edge and the time ends 16 points from the right edge.
    for (auto& label : {m_coinLabel, m_timeLabel}) {
        Sizes::w_sizeToFit(*label);
        Sizes::setCenterY(*label, content.height() / 2);
    }
    Sizes::setLeft(*m_coinLabel, 16);
    Sizes::setRight(*m_timeLabel, content.width() - 16);
}
