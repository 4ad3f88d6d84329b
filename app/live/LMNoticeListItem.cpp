/*
 * Turns a notice dictionary from the live host into a list row and draws it. updateWithDictionary
 * reads the send time, id and HTML text, decodes the entities and prepares both the time string
 * and the rendered text. heightForTableView measures that text and folds rows taller than
 * kFoldedHeight unless they are open. The cell's expand button flips isOpen on the item and
 * reports it through handleAction, and the list controller then reloads the row so the new height
 * takes effect. The empty-list cell only moves the image and label of its base empty cell.
 */
#include "app/live/LMNoticeListItem.h"

#include <cmath>

#include "app/kit/LMCellAction.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WLabel.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WSLHTMLEntities.h"
#include "app/live/LMChatHistoryCellItem.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/Json.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextLayout.h"

LM_REGISTER_CLASS(WTableViewCell, LMNoticeListCell);
LM_REGISTER_CLASS(WTableViewCell, LMNoNoticeCell);

void LMNoticeListItem::mapFields(WMapper& m)
{
    WTableViewCellItem::mapFields(m);
    // The notice's own id arrives under the key "id" and is stored as noticeId.
    m("courseId", courseId)("expiredTime", expiredTime)("groupId", groupId)("noticeId", noticeId, "id")("lessonId", lessonId)(
        "sendMode", sendMode)("sendTime", sendTime)("showInRecord", showInRecord)("target", target)("type", type);
}

void LMNoticeListItem::updateWithDictionary(const core::Json& dictionary)
{
    LM_ASSERT_MAIN();
    WTableViewCellItem::updateWithDictionary(dictionary);
    // Read leniently here too: a field of an unexpected type must not cost the notice its text.
    sendTime = core::asDouble(core::at(dictionary, "sendTime"));
    noticeId = core::asText(core::at(dictionary, "id"));
    // Text that can't be decoded becomes empty, so the notice is still listed.
    value = WSLHTMLEntities::convertHTMLtoString(core::asText(core::at(dictionary, "value"))).value_or("");
    sendTimeStr = sendTimeText(sendTime);
    // The text is rendered once here, so height measurement and the cell use the same attributed
    // string.
    aStr = LMChatHistoryCellItem::render(value, false);
}

std::string LMNoticeListItem::sendTimeText(double milliseconds)
{
    // The formatter takes seconds, so milliseconds are divided by 1000, for example 1500 ms
    // becomes 1.5 s.
    return core::DateFormatter("y年M月d日 HH:mm:ss").stringFromDate(milliseconds / 1000);
}

double LMNoticeListItem::heightForTableView(ui::TableView& tableView)
{
    LM_ASSERT_MAIN();
    // The 30 points of padding match the label's 15-point insets in layoutSubviews; the floor of 1
    // keeps the measurement valid before the table has a width.
    const double width = std::max(1.0, tableView.bounds().width() - 30);
    // The extra 50 points hold the top inset and the time line under the text; for example, a
    // 63.2-point text gives ceil 64 + 50 = 114.
    cellHeight = std::ceil(ui::TextLayout::measure(aStr, {width, 1e7}).height) + 50;
    // cellHeight keeps the full height even when the row is folded, so the cell can tell whether
    // to show the expand button: 114 returns 80 unless open, while 70 returns 70.
    return cellHeight <= kFoldedHeight || isOpen ? cellHeight : kFoldedHeight;
}

LMNoticeListCell::LMNoticeListCell()
{
    setBackgroundView(std::make_shared<ui::View>());
    backgroundView()->setBackgroundColor(ui::Color::white());
    setSelectedBackgroundView(std::make_shared<ui::View>());
    selectedBackgroundView()->setBackgroundColor(ui::Color::white());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);

    m_timeLabel = std::make_shared<WLabel>();
    m_timeLabel->setFont(WSystemFont(12));
    m_timeLabel->setTextColor(WColorWithHex(0x222222));
    m_contentLabel = std::make_shared<WLabel>();
    m_contentLabel->setFont(WSystemFont(14));
    m_contentLabel->setTextColor(WColorWithHex(0x222222));
    m_contentLabel->setNumberOfLines(0);
    m_contentLabel->setUserInteractionEnabled(true);
    // A link opens through URLAction only when the chat history's link check accepts it; any other
    // link is ignored.
    m_contentLabel->setLinkHandler([](WLabel&, const std::string& link) {
        if (LMChatHistoryCellItem::linkAllowed(link))
            URLAction::open(link);
    });
    m_expandButton = ui::Button::make(ui::ButtonType::Custom);
    m_expandButton->titleLabel()->setFont(WSystemFont(14));
    m_expandButton->setTitle("展开", ui::ControlState::Normal);
    m_expandButton->setTitle("收起", ui::ControlState::Selected);
    m_expandButton->setTitleColor(ui::Color::systemTint(), ui::ControlState::Normal);
    m_expandButton->addAction(ui::ControlEvent::TouchUpInside,
                              LMCellAction::to<LMNoticeListCell>([](LMNoticeListCell& cell, ui::Control&) { cell.collaspan(); }));
    m_line = ui::Layer::make();
    m_line->setBackgroundColor(WColorWithGray(230));
    contentView()->addSubview(m_timeLabel);
    contentView()->addSubview(m_contentLabel);
    contentView()->addSubview(m_expandButton);
    contentView()->layer().addSublayer(m_line);
}

void LMNoticeListCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto notice = std::dynamic_pointer_cast<LMNoticeListItem>(item);
    if (!notice)
        return;
    m_timeLabel->setText(notice->sendTimeStr);
    m_contentLabel->setAttributedText(notice->aStr);
    m_expandButton->setSelected(notice->isOpen);
    // cellHeight is set by heightForTableView; until that runs it keeps its default of 60, which
    // hides the button.
    m_expandButton->setHidden(notice->cellHeight < LMNoticeListItem::kFoldedHeight);
    setNeedsLayout();
}

void LMNoticeListCell::collaspan()
{
    auto notice = std::dynamic_pointer_cast<LMNoticeListItem>(tableViewCellItem());
    if (!notice)
        return;
    // The button's own selected state sets the new value, so the item and the button's title ("展开"
    // or "收起") stay in step.
    m_expandButton->setSelected(!m_expandButton->isSelected());
    notice->isOpen = m_expandButton->isSelected();
    // The list's handleActionForCell reloads this row, so heightForTableView is asked again with
    // the new isOpen.
    handleAction(core::Value(notice), "");
}

void LMNoticeListCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const auto& bounds = contentView()->bounds();
    // The text gets the row height less 45 points: 10 above it and 35 below for the line holding
    // the time and the button.
    m_contentLabel->setFrame({15, 10, std::max(0.0, bounds.width() - 30), std::max(0.0, bounds.height() - 45)});
    m_timeLabel->sizeToFit();
    Sizes::setLeft(*m_timeLabel, 15);
    Sizes::setBottom(*m_timeLabel, bounds.height() - 8);
    m_expandButton->sizeToFit();
    Sizes::setBottom(*m_expandButton, bounds.height() - 8);
    Sizes::setRight(*m_expandButton, bounds.width() - 15);
    const double pixel = 1 / ui::Screen::main().scale();
    m_line->setFrame({0, bounds.height() - pixel, bounds.width(), pixel});
}

LMNoNoticeCell::LMNoNoticeCell()
{
    auto grey = std::make_shared<ui::View>();
    grey->setBackgroundColor(WColorWithGray(240));
    setCellBackgroundColor(WColorWithGray(240));
    setBackgroundView(grey);
    setSelectedBackgroundView(grey);
}

void LMNoNoticeCell::layoutSubviews()
{
    // Runs after the base layout so these positions win: the image sits 30 points from the top,
    // and the label 14 points below it, both centered.
    LMNoMsgCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    Sizes::setTop(*noMsgImg(), 30);
    Sizes::setCenterX(*noMsgImg(), width / 2);
    Sizes::setTop(*label(), Sizes::bottom(*noMsgImg()) + 14);
    Sizes::setCenterX(*label(), Sizes::centerX(*noMsgImg()));
}
