/*
 * A lesson row of the flat timeline. When filled, it joins the title and its start date into one
 * styled text. Its cell shows the row's number, that text, and a button whose state comes from the
 * lesson's status. A tap on the button is sent on as an action carrying the row.
 */
#include "app/Classes/Courses/LMCourseDetailLessonListItem.h"

#include <algorithm>

#include "app/kit/LMCellAction.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/DateFormatter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseDetailLessonListCell);

void LMCourseDetailLessonListItem::updateWithDictionary(const core::Json& dictionary)
{
    LMCourseBaseLessonItem::updateWithDictionary(dictionary);
    // A row without a lesson gets time 0, which formats as the start of 1970.
    const double startTime = lesson ? lesson->startTime : 0;
    ui::AttributedString text = WAttributedString(title, WSystemFont(15), WColorWithGray(34));
    // Lesson times are in milliseconds, so they are divided by 1000 to get the seconds the
    // formatter takes. The date shows as month, day, hour and minute.
    const std::string date = core::DateFormatter("M月d日 HH:mm").stringFromDate(startTime / 1000);
    text.append(WAttributedString("\n" + date, WSystemFont(12), WColorWithGray(102)));
    // The line spacing covers the whole text, title and date alike, so the measured height matches
    // the label.
    text.addAttribute(ui::attr::ParagraphStyle, WParagraphStyleWithLineSpacing(7), {0, text.length()});
    attributedContent = std::move(text);
}

double LMCourseDetailLessonListItem::heightForTableView(ui::TableView& tableView)
{
    // For a 375-point table, the text is measured 190 points wide. A text 30 points tall gives 70,
    // so the row stays at its minimum of 80.
    return std::max(80.0, WLabelHeightOfAttributedString(attributedContent, tableView.bounds().width() - 185) + 40);
}

LMCourseDetailLessonListCell::LMCourseDetailLessonListCell()
{
    Background::setBackgroundViewsWithColor(*this, ui::Color::white());
    m_bottomLine = ui::Layer::make();
    m_bottomLine->setBackgroundColor(WColorWithGray(230));
    contentView()->layer().addSublayer(m_bottomLine);

    m_indexLabel = std::make_shared<WLabel>();
    m_indexLabel->setFont(WBoldSystemFont(25));
    m_indexLabel->setTextColor(WColorWithHex(0x09BC64));
    m_contentLabel = std::make_shared<WLabel>();
    m_contentLabel->setNumberOfLines(0);
    m_contentLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);

    // The button is 90 by 30 points. Layout moves it but never resizes it.
    m_playButton = ui::Button::make(ui::ButtonType::Custom);
    m_playButton->setFrame({0, 0, 90, 30});
    m_playButton->titleLabel()->setFont(WSystemFont(12));
    m_playButton->layer().setBorderWidth(1 / ui::Screen::main().scale());
    using namespace ui::ControlState;
    const auto green = WColorWithHex(0x09BC64);
    // Each state has its own title and colour. Normal and highlighted read as a recording,
    // disabled as not started, and selected as live on a filled green background.
    for (unsigned state : {unsigned(Normal), unsigned(Highlighted)}) {
        m_playButton->setTitle("看录播", state);
        m_playButton->setTitleColor(green, state);
    }
    m_playButton->setTitle("未开始", Disabled);
    m_playButton->setTitleColor(WColorWithGray(102), Disabled);
    for (unsigned state : {unsigned(Selected), unsigned(Selected | Highlighted)}) {
        m_playButton->setTitle("正在直播", state);
        m_playButton->setTitleColor(ui::Color::white(), state);
        m_playButton->setBackgroundImage(Stretch::imageWithColor(green), state);
    }
    m_playButton->addAction(ui::ControlEvent::TouchUpInside, LMCellAction::to<LMCourseDetailLessonListCell>(
                                                                 [](LMCourseDetailLessonListCell& cell, ui::Control&) { cell.playButtonAction(); }));

    contentView()->addSubview(m_indexLabel);
    contentView()->addSubview(m_contentLabel);
    contentView()->addSubview(m_playButton);
}

void LMCourseDetailLessonListCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMCourseBaseLessonItem>(item);
    if (!row)
        return;
    m_indexLabel->setText(std::to_string(row->index));
    m_contentLabel->setAttributedText(row->attributedContent);
    m_bottomLine->setHidden(row->isLast);
    // A lesson's status never changes after its reply: read once per row.
    const int status = row->lesson ? row->lesson->status : 0;
    m_playButton->setSelected(status == 1);
    m_playButton->setEnabled(status != 0);
    m_playButton->layer().setBorderColor(status != 0 ? WColorWithHex(0x209C69) : ui::Color::clear());
    setNeedsLayout();
}

// Sends the row this cell currently shows up the action chain, with no extra payload.
void LMCourseDetailLessonListCell::playButtonAction() { handleAction(tableViewCellItem(), {}); }

void LMCourseDetailLessonListCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Background::layoutBackgroundViews(*this);
    const ui::Rect b = contentView()->bounds();
    const double hairline = 1 / ui::Screen::main().scale();
    // The separator starts 10 points in from the left and is hidden on the chapter's last row.
    m_bottomLine->setFrame({10, b.height() - hairline, b.width() - 10, hairline});

    Sizes::w_sizeToFit(*m_indexLabel);
    // The number's centre is fixed 30 points from the left, so one-digit and two-digit numbers
    // line up.
    Sizes::setCenterX(*m_indexLabel, 30);
    Sizes::setCenterY(*m_indexLabel, b.height() / 2);

    // The text's width matches the width used to measure the row's height. For width b, the text
    // ends at b − 125, and the button runs from b − 108 to b − 18.
    Sizes::sizeToFitSize(*m_contentLabel, {b.width() - 185, ui::kUnlimited});
    Sizes::setLeft(*m_contentLabel, 60);
    Sizes::setCenterY(*m_contentLabel, b.height() / 2);

    Sizes::setRight(*m_playButton, b.width() - 18);
    Sizes::setCenterY(*m_playButton, b.height() / 2);
}
