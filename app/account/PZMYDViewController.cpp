/*
 * Builds the satisfaction survey as a grouped table of eleven score rows under a question header,
 * with a send button in the bar. Rows are PZSatisfyTableCellItem objects. The cell draws an item's
 * title and a checkbox from its selected flag. The controller keeps one m_selectedItem, moving the
 * tick between items and reloading on each tap. sendMYD turns the ticked row's position into a
 * score and posts it through LMFormPost while m_sending holds the button off; tapping the first
 * button of the success alert closes the screen.
 */
#include "app/account/PZMYDViewController.h"

#include "app/Classes/Settings/LMAppVersion.h"
#include "app/account/LMFormPost.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(WTableViewCell, PZSatisfyTableCell);
LM_REGISTER_CLASS(ui::ViewController, PZMYDViewController);

PZSatisfyTableCell::PZSatisfyTableCell()
{
    setCellBackgroundColor(ui::Color::white());
    m_titleLabel = std::make_shared<ui::Label>();
    m_titleLabel->setFont(WSystemFont(14));
    m_titleLabel->setTextColor(WColorWithHex(0x09BC64));
    contentView()->addSubview(m_titleLabel);
    m_selectImageView = std::make_shared<ui::ImageView>();
    contentView()->addSubview(m_selectImageView);
    m_line = std::make_shared<ui::View>();
    m_line->setBackgroundColor(WColorWithHex(0xE1E1E1));
    contentView()->addSubview(m_line);
}

void PZSatisfyTableCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableGroupStyleCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<PZSatisfyTableCellItem>(item);
    // An item that is not a survey row shows an empty title and an unticked box.
    m_titleLabel->setText(row ? row->title() : std::string());
    m_selectImageView->setImage(ui::Image::named(row && row->selected() ? "checkbox" : "checkbox_outline"));
    m_selectImageView->sizeToFit();
    // Marks the cell for layout, because the new title and image change the sizes that
    // layoutSubviews reads.
    setNeedsLayout();
}

void PZSatisfyTableCell::layoutSubviews()
{
    WTableGroupStyleCell::layoutSubviews();
    const ui::Rect content = contentView()->bounds();
    m_titleLabel->sizeToFit();
    Sizes::setLeft(*m_titleLabel, 16);
    Sizes::setCenterY(*m_titleLabel, content.height() / 2);
    // The box sits 16 points in from the right edge, centered on the title.
    Sizes::setRight(*m_selectImageView, content.width() - 16);
    Sizes::setCenterY(*m_selectImageView, Sizes::centerY(*m_titleLabel));
    const double width = ui::Screen::main().bounds().width(), pixel = 1 / ui::Screen::main().scale();
    // The separator spans the full screen width, centered on the content view. A 300-point content
    // view on a 320-point screen puts it at x -10, one pixel high, along the bottom.
    m_line->setFrame({(content.width() - width) / 2, content.height() - pixel, width, pixel});
}

// Eleven answers, best first; the row at index i is sent as score 10 - i.
PZMYDViewController::PZMYDViewController()
    : m_dataList{"10分(非常满意)", "9分", "8分", "7分", "6分", "5分", "4分", "3分", "2分", "1分", "0分(绝对不会)"}
{
}

void PZMYDViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    auto weak = weakSelf<PZMYDViewController>();
    m_sendBtn = ui::Button::make(ui::ButtonType::Custom);
    m_sendBtn->setTitle("提交", ui::ControlState::Normal);
    m_sendBtn->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_sendBtn->titleLabel()->setFont(WSystemFont(14));
    m_sendBtn->sizeToFit();
    m_sendBtn->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { sendMYD(); }));
    wNavigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(m_sendBtn));

    auto table = tableView();
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setShowsVerticalScrollIndicator(false);
    table->setBackgroundColor(WColorWithHex(0xE1E1E1));
    const ui::Rect frame = boundsUnderPZNavigationBar();
    table->setFrame(frame);

    Items rows;
    for (size_t i = 0; i < m_dataList.size(); ++i) {
        auto item = std::make_shared<PZSatisfyTableCellItem>();
        item->setTitle(m_dataList[i]);
        // The first row is Top and the last is Bottom; the rows between keep the default position.
        if (i == 0)
            item->setPosition(WTableCellGroupStyleItem::Top);
        else if (i + 1 == m_dataList.size())
            item->setPosition(WTableCellGroupStyleItem::Bottom);
        rows.push_back(item);
    }
    // m_selectedItem starts at the first row but unticked, so nothing can be sent before a tap,
    // and the first tap always has an item to untick.
    m_selectedItem = std::static_pointer_cast<PZSatisfyTableCellItem>(rows.front());

    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, frame.width(), 58});
    header->setBackgroundColor(ui::Color::white());
    auto question = std::make_shared<ui::Label>();
    question->setFont(WSystemFont(14));
    question->setTextColor(WColorWithGray(34));
    question->setNumberOfLines(0);
    question->setText("您在多大程度上愿意向您的朋友推荐Morvane?");
    // The question takes the table's width and as many lines as it needs, placed at 18, 17 inside
    // the 58-point header.
    Sizes::setSize(*question, question->sizeThatFits({frame.width(), 1e6}));
    Sizes::setOrigin(*question, {18, 17});
    header->addSubview(question);
    table->setTableHeaderView(header);
    setOneDItems(std::move(rows));
}

void PZMYDViewController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                                          const std::optional<ui::IndexPath>&)
{
    LM_ASSERT_MAIN();
    auto chosen = std::dynamic_pointer_cast<PZSatisfyTableCellItem>(object);
    // A tap on anything other than a survey row changes nothing.
    if (!chosen)
        return;
    m_selectedItem->setSelected(false);
    m_selectedItem = chosen;
    chosen->setSelected(true);
    // Reloads the whole table so both the old and the new row redraw.
    tableView.reloadData();
}

void PZMYDViewController::sendMYD()
{
    LM_ASSERT_MAIN();
    PZLogEvent("AccountNPSSmitBtn");
    // Stops when no row is ticked, or when the gate already holds the button for a send.
    if (!m_selectedItem->selected() || !m_sending.begin(m_sendBtn))
        return;
    const auto& rows = oneDItems()->items;
    // The index comes from the row's position in the table's items: the "7分" row has index 3,
    // which gives score "7".
    const auto index = std::find(rows.begin(), rows.end(), m_selectedItem) - rows.begin();
    const std::string score = std::to_string(10 - index);
    const std::string version = appVersion();

    auto weak = weakSelf<PZMYDViewController>();
    // The score goes in the URL query, and keyfrom and version go as form fields. The first
    // callback reopens the gate and runs only while the screen is alive. The second callback shows
    // the thank-you alert, with the screen as a weak delegate, and leaves the gate closed.
    LMFormPost::send(LMSettings::shared().text("npsRoot") + "/nps/add?app=course&abtest=1&score=" + score,
                     {{"keyfrom", appKeyFrom()}, {"version", version}}, {"text/plain"},
                     core::guarded(weak, [](PZMYDViewController& screen) { screen.m_sending.end(); }), [weak] {
                         auto alert = std::make_shared<ui::AlertView>("提示", "感谢支持,您的评分已提交成功!", weak, "好");
                         alert->setTag(1);
                         alert->show();
                     });
    // The score is logged as soon as the post starts, whatever the post's outcome.
    PZLogManager::log("AccountNPS", score);
}

void PZMYDViewController::alertView_clickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    LM_ASSERT_MAIN();
    // Only the button at index 0 closes the survey.
    if (buttonIndex == 0)
        dismiss();
}
