/*
 * Implements the full-table empty-state row. The item asks for the table's height, and the cell
 * centres a fixed-size picture with a label below it. On each bind the label takes the item's
 * text, or falls back to the default message.
 */
#include "app/Classes/Rows/LMNoMsgCellItem.h"

#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(WTableViewCell, LMNoMsgCell);

namespace {
const char* const kNoMessage = "暂无消息";
constexpr double kPictureSide = 125;
} // namespace

// Uses the table's bounds at the time of the call, so the row fills the visible table.
double LMNoMsgCellItem::heightForTableView(ui::TableView& tableView) { return tableView.bounds().height(); }

LMNoMsgCell::LMNoMsgCell()
{
    setCellBackgroundColor(ui::Color::white());
    setSelectedBackgroundView(std::make_shared<ui::View>());
    selectedBackgroundView()->setBackgroundColor(ui::Color::white());
    m_noMsgImg = std::make_shared<ui::ImageView>(ui::Image::named("image_nomessage"));
    m_label = std::make_shared<WLabel>();
    m_label->setTextColor(WColorWithHex(0x666666));
    m_label->setFont(WSystemFont(14));
    m_label->setText(kNoMessage);
    contentView()->addSubview(m_noMsgImg);
    contentView()->addSubview(m_label);
}

void LMNoMsgCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto noMsg = std::dynamic_pointer_cast<LMNoMsgCellItem>(item);
    // Another item type, or one without a fail text, resets the label, so a reused cell never
    // keeps an old text.
    m_label->setText(noMsg && noMsg->failText() ? *noMsg->failText() : kNoMessage);
    setNeedsLayout();
}

void LMNoMsgCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    // Screens taller than 480 points put the picture 160 points from the top; others use 140.
    const double top = ui::Screen::main().size().height > 480 ? 160 : 140;
    m_noMsgImg->setFrame({(contentView()->bounds().width() - kPictureSide) / 2, top, kPictureSide, kPictureSide});
    m_label->sizeToFit();
    // sizeToFit runs first, so the label's own size is set before it is placed 14 points below the
    // picture and centred on it.
    Sizes::setTop(*m_label, Sizes::bottom(*m_noMsgImg) + 14);
    Sizes::setCenterX(*m_label, Sizes::centerX(*m_noMsgImg));
}
