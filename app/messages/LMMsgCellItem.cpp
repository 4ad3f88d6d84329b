/*
 * Turns one message into a table row. The item maps title, content, send time and sender from the
 * reply, takes its id, renders the HTML content into attributed text with one 14-point font, and
 * sizes the row from that text. The cell draws a white card with the title, the time, a hairline
 * and the rendered content. It copies an item's values into its labels and lays them out at the
 * fixed positions that the row height assumes.
 */
#include "app/messages/LMMsgCellItem.h"

#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/messages/WNavigator+RemoteNotification.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/DateFormatter.h"
#include "platform/ui/HTMLImport.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(WTableViewCell, LMMsgCell);

void LMMsgCellItem::mapFields(WMapper& map)
{
    WTableViewCellItem::mapFields(map);
    map("title", title)("content", content)("sendTime", sendTime)("sender", sender);
}

void LMMsgCellItem::updateWithDictionary(const core::Json& dictionary)
{
    LM_ASSERT_MAIN();
    msgId = core::asText(core::at(dictionary, "id"));
    // The charset meta makes the importer read the fragment's non-ASCII text as UTF-8. Whatever
    // content holds at this moment is what gets rendered.
    attributedContent = ui::HTMLImport::attributedString("<meta charset=\"UTF-8\">" + content);
    // One face for the whole card; links keep their colour, the rest is black.
    attributedContent.enumerateAttributes({0, attributedContent.length()}, [&](const ui::Attributes& attrs, ui::Range range) {
        const bool link = ui::attributeValue<std::string>(attrs, ui::attr::Link) != nullptr;
        attributedContent.addAttribute(ui::attr::Font, WSystemFont(14), range);
        if (!link)
            attributedContent.addAttribute(ui::attr::ForegroundColor, ui::Color::black(), range);
    });
}

double LMMsgCellItem::heightForTableView(ui::TableView& tableView)
{
    LM_ASSERT_MAIN();
    // The 36 is the card's 18-point margin on each side, and 105 is the space above and below the
    // text. On a table 375 points wide, a text 40 points tall gives a 145-point row; the text ends
    // at 74 + 40 = 114 inside a 135-point card.
    return WLabelHeightOfAttributedString(attributedContent, tableView.bounds().width() - 36) + 105;
}

std::string LMMsgCellItem::sendTimeText() const
{
    LM_ASSERT_MAIN();
    // sendTime is in milliseconds, so it is divided by 1000 before formatting.
    return core::DateFormatter("yyyy-MM-dd HH:mm").stringFromDate(sendTime / 1000);
}

LMMsgCell::LMMsgCell()
{
    Background::setBackgroundViewsWithColor(*this, ui::Color::white());
    m_webView = std::make_shared<WLabel>();
    m_webView->setNumberOfLines(0);
    m_webView->setUserInteractionEnabled(true);
    m_webView->setBackgroundColor(ui::Color::white());
    // Only routes of the map and web pages open; a link of any other kind does nothing.
    m_webView->setLinkHandler([](WLabel&, const std::string& link) { RemoteNotification::openAddress(link); });
    contentView()->addSubview(m_webView);

    m_titleLabel = std::make_shared<WLabel>();
    m_titleLabel->setFont(WSystemFont(14));
    m_titleLabel->setTextColor(WColorWithHex(0x222222));
    m_titleLabel->setNumberOfLines(0);
    contentView()->addSubview(m_titleLabel);

    m_timeLabel = std::make_shared<WLabel>();
    m_timeLabel->setFont(WSystemFont(11));
    m_timeLabel->setTextColor(WColorWithHex(0x9B9B9B));
    contentView()->addSubview(m_timeLabel);

    m_line = ui::Layer::make();
    m_line->setBackgroundColor(WColorWithHex(0xCCCCCC));
    contentView()->layer().addSublayer(m_line);
}

void LMMsgCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto message = std::dynamic_pointer_cast<LMMsgCellItem>(item);
    // Items of any other class get only the base cell's handling.
    if (!message)
        return;
    m_titleLabel->setText(message->title);
    m_timeLabel->setText(message->sendTimeText());
    m_webView->setAttributedText(message->attributedContent);
    setNeedsLayout();
}

void LMMsgCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    // The card stops 10 points short of the row: the table's grey shows as the gap below it.
    ui::Rect card = bounds();
    card.size.height = std::max(0.0, card.height() - 10);
    if (auto background = backgroundView())
        background->setFrame(card);
    if (auto selected = selectedBackgroundView())
        selected->setFrame(card);
    contentView()->setFrame(card);

    const double width = card.width();
    // The hairline is one physical pixel tall: 0.5 points on a 2x screen.
    m_line->setFrame({18, 48, width - 36, 1 / ui::Screen::main().scale()});
    Sizes::sizeToFitSize(*m_webView, {width - 36, ui::kUnlimited});
    Sizes::setTop(*m_webView, 74);
    Sizes::setLeft(*m_webView, 18);
    Sizes::w_sizeToFit(*m_timeLabel);
    Sizes::setRight(*m_timeLabel, width - 18);
    Sizes::setCenterY(*m_timeLabel, 24);
    // The title wraps in the room left of the time. With the time's left edge at 237, the title
    // may be 237 − 24 − 18 = 195 points wide.
    Sizes::sizeToFitSize(*m_titleLabel, {std::max(0.0, Sizes::left(*m_timeLabel) - 24 - 18), ui::kUnlimited});
    Sizes::setLeft(*m_titleLabel, 18);
    Sizes::setCenterY(*m_titleLabel, 24);
}
