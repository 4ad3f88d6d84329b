/*
 * Fills and draws a row of the download picker. Filling the row reads the lesson's recording: its
 * byte size becomes whole MB, and its status comes from the download manager. The cell binds to a
 * row once. It writes the title, size and status texts for the status at that moment and follows
 * the row's tick onto the checkbox. On a later status change it only lays itself out again, which
 * shows or hides the checkbox and moves the labels.
 */
#include "app/Classes/Courses/LMDownloadCourseItem.h"

#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/CheckedInteger.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

// Registers the cell under the name returned by LMDownloadCourseItem::cellClass.
LM_REGISTER_CLASS(WTableViewCell, LMDownloadCourseCell);

void LMDownloadCourseItem::updateWithDictionary(const core::Json& dictionary)
{
    LMCourseBaseLessonItem::updateWithDictionary(dictionary);
    const auto& record = lesson ? lesson->recordInfo : nullptr;
    // Size is truncated to whole MB, so 5,500,000 bytes gives 5. A row with no lesson or no
    // recording gets 0, and so does a quotient that does not fit an int.
    size = record ? core::checkedInteger<int>(record->size / 1048576).value_or(0) : 0;
    // Setting the observable lets a cell already bound to the row lay itself out again.
    status.set(currentStatus());
}

// Traced: no recording gives 1; a name in neither list gives 0; a name only in the downloaded list
// gives 2; a name in the downloading list gives 3 whatever else holds.
int LMDownloadCourseItem::currentStatus() const
{
    const auto& record = lesson ? lesson->recordInfo : nullptr;
    if (!record)
        return 1;
    // Both look-ups assert the main thread, so this must run there.
    auto manager = LMDownloadManager::sharedInstance();
    int s = 0;
    if (manager->hasDownloaded(record->name))
        s = 2;
    // Listed both ways, it still counts as downloading.
    if (manager->isDownloading(record->name))
        s = 3;
    return s;
}

LMDownloadCourseCell::LMDownloadCourseCell()
{
    setCellBackgroundColor(ui::Color::white());
    m_checkBox = ui::Button::make(ui::ButtonType::Custom);
    m_checkBox->setImage(ui::Image::named("checkbox_outline"), ui::ControlState::Normal);
    m_checkBox->setImage(ui::Image::named("checkbox"), ui::ControlState::Selected);
    // The picker toggles the row on a tap anywhere on it.
    m_checkBox->setUserInteractionEnabled(false);
    m_contentLabel = std::make_shared<WLabel>();
    m_contentLabel->setFont(WSystemFont(15));
    m_contentLabel->setTextColor(WColorWithGray(34));
    m_contentLabel->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    m_sizeLabel = std::make_shared<ui::Label>();
    m_sizeLabel->setFont(WSystemFont(12));
    m_sizeLabel->setTextColor(WColorWithGray(102));
    m_statusLabel = std::make_shared<ui::Label>();
    m_statusLabel->setFont(WSystemFont(12));
    m_statusLabel->setTextColor(WColorWithHex(0x09BC64));
    m_bottomLine = std::make_shared<ui::View>();
    m_bottomLine->setBackgroundColor(WColorWithHex(0xE1E1E1));
    for (const std::shared_ptr<ui::View>& v :
         std::initializer_list<std::shared_ptr<ui::View>>{m_checkBox, m_contentLabel, m_sizeLabel, m_statusLabel, m_bottomLine})
        contentView()->addSubview(v);
}

void LMDownloadCourseCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMDownloadCourseItem>(item);
    if (!row)
        return;
    m_contentLabel->setText(row->title);
    const std::string size = std::to_string(row->size) + " M";
    switch (row->status.get()) {
    // Statuses 0, 2 and 3 show the size as "N M", and 1 shows its own text in place of a size. Any
    // other value leaves both labels as they were.
    case 0: m_sizeLabel->setText(size), m_statusLabel->setText(""); break;
    case 1: m_sizeLabel->setText("暂不提供下载"), m_statusLabel->setText(""); break;
    case 2: m_sizeLabel->setText(size), m_statusLabel->setText("已下载"); break;
    case 3: m_sizeLabel->setText(size), m_statusLabel->setText("正在下载"); break;
    default: break;
    }
    // The checkbox mirrors the row's tick, which the picker toggles.
    observeItem(row->selected, [this](bool on) { m_checkBox->setSelected(on); });
    observeItem(row->status, [this](int) { setNeedsLayout(); });
    setNeedsLayout();
}

void LMDownloadCourseCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    auto row = std::dynamic_pointer_cast<LMDownloadCourseItem>(tableViewCellItem());
    // The status is read at each layout, so a change to or from 0 shows or hides the box without
    // binding the row again.
    const bool pickable = row && row->status.get() == 0;
    const double screenWidth = ui::Screen::main().size().width;
    const double left = pickable ? 70 : 30;
    // A row that cannot be ticked shows no box at all.
    m_checkBox->setHidden(!pickable);
    if (pickable) {
        m_checkBox->setFrame({20, (b.height() - 24) / 2, 24, 24});
        // Widths come from the screen, not the cell. On a 375-point screen the title starts at 70
        // within 291 points when the box shows (14 left at the right), otherwise at 30 within 275
        // points.
        Sizes::sizeToFitSize(*m_contentLabel, {screenWidth - 84, ui::kUnlimited});
    } else {
        m_checkBox->setFrame({});
        Sizes::sizeToFitSize(*m_contentLabel, {screenWidth - 100, ui::kUnlimited});
    }
    Sizes::setLeft(*m_contentLabel, left);
    Sizes::setTop(*m_contentLabel, 20);
    Sizes::w_sizeToFit(*m_sizeLabel);
    Sizes::setLeft(*m_sizeLabel, left);
    // In an 80-point row the title starts 20 from the top, the size line ends 20 above the bottom,
    // and the status text is centred 20 from the right edge.
    Sizes::setBottom(*m_sizeLabel, b.height() - 20);
    Sizes::w_sizeToFit(*m_statusLabel);
    Sizes::setCenterY(*m_statusLabel, b.height() / 2);
    Sizes::setRight(*m_statusLabel, b.width() - 20);
    const double hairline = 1 / ui::Screen::main().scale();
    m_bottomLine->setFrame({0, b.height() - hairline, b.width(), hairline});
}
