/*
 * Lays out a row of two topic banners, each a rounded, aspect-filling button with a background
 * image from the web. heightForTableView and layoutSubviews share the side inset and gap, so the
 * banner height tracks the row width. A tap goes to gotoCategory, which maps the button back to
 * its item through topicItem and opens a category or a web page.
 */
#include "app/catalog/LMTopicCellItem.h"

#include "app/kit/LMCellAction.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/WNavigator.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebImage.h"

LM_REGISTER_CLASS(WTableViewCell, LMTopicCell);

namespace {
constexpr double kSideInset = 7, kGap = 5;
} // namespace

double LMTopicCellItem::heightForTableView(ui::TableView&)
{
    // For a 375-point screen: (375 - 14 - 5) × 76 / 356 = 76 points.
    return (ui::Screen::main().size().width - 2 * kSideInset - kGap) * 76 / 356;
}

LMTopicCell::LMTopicCell()
{
    Background::setBackgroundViewsWithColor(*this, ui::Color::clear());
    for (auto* slot : {&m_leftBtn, &m_rightBtn}) {
        auto button = ui::Button::make(ui::ButtonType::Custom);
        button->setContentMode(ui::ContentMode::ScaleAspectFill);
        button->setClipsToBounds(true);
        button->layer().setCornerRadius(5);
        button->addAction(ui::ControlEvent::TouchUpInside, LMCellAction::to<LMTopicCell>([](LMTopicCell& cell, ui::Control& control) {
            cell.gotoCategory(static_cast<ui::Button&>(control));
        }));
        contentView()->addSubview(button);
        *slot = std::move(button);
    }
}

std::shared_ptr<LMTopicItem> LMTopicCell::topicItem(const ui::Button& button) const
{
    // Matched by identity, so a button that belongs to no slot yields null and gotoCategory does
    // nothing.
    if (&button == m_leftBtn.get())
        return m_leftItem;
    if (&button == m_rightBtn.get())
        return m_rightItem;
    return nullptr;
}

void LMTopicCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMTopicCellItem>(item);
    m_leftItem = row ? row->item1() : nullptr;
    m_rightItem = row ? row->item2() : nullptr;
    ui::WebImage::setBackgroundImage(m_leftBtn, m_leftItem ? m_leftItem->image : std::string(), ui::ControlState::Normal);
    // A row with one topic hides the right button; a missing item passes an empty image URL.
    m_rightBtn->setHidden(!m_rightItem);
    ui::WebImage::setBackgroundImage(m_rightBtn, m_rightItem ? m_rightItem->image : std::string(), ui::ControlState::Normal);
    setNeedsLayout();
}

void LMTopicCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect b = bounds();
    // The content is 6 points shorter than the cell, leaving a gap below the banners.
    contentView()->setFrame({b.x(), b.y(), b.width(), b.height() - 6});
    Background::layoutBackgroundViews(*this);

    const double cw = contentView()->bounds().width(), ch = contentView()->bounds().height();
    // For a content width of 375, w = 178 and h = 65; a content height of 70 puts both banners at
    // y = 2.5.
    const double w = (cw - 2 * kSideInset - kGap) * 0.5, h = (cw - 2 * kSideInset - kGap) * 65 / 356;
    m_leftBtn->setFrame({kSideInset, (ch - h) / 2, w, h});
    m_rightBtn->setFrame({cw - kSideInset - w, (ch - h) / 2, w, h});
}

void LMTopicCell::gotoCategory(const ui::Button& button)
{
    PZLogManager::log("CourseRecmdLabel", std::to_string(button.tag()));
    auto item = topicItem(button);
    if (!item)
        return;
    // Type "1" opens the category screen with the category turned into an integer; any other type
    // opens the item's url in the web view.
    if (item->type == "1")
        URLAction::openWithQuery("lm://category", {{"category", core::asInt64(core::Json(item->category))}}, true);
    else
        URLAction::openWithQuery("lm://webview", {{"url", item->url}}, true);
}
