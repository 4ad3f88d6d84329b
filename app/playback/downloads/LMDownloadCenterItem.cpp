/*
 * Fills download-centre rows from their operations and lays out the two cells that show them. The
 * base cell builds the check box, the two title labels and the hairline, and it follows the row's
 * observables. Each subclass first calls the base setTableViewCellItem and layoutSubviews, then
 * adds its own left mark (a play icon or the progress button) and a bottom-right label. In edit
 * mode that mark is hidden so the check box shows in the same spot.
 */
#include "app/playback/downloads/LMDownloadCenterItem.h"

#include <cinttypes>
#include <cstdio>

#include "app/kit/UILabel+Helper.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/playback/downloads/LMDownloadButton.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

// Registers both cells under WTableViewCell by the same names that cellClass returns.
LM_REGISTER_CLASS(WTableViewCell, LMDownloadedCell);
LM_REGISTER_CLASS(WTableViewCell, LMDownloadingCell);

namespace {

// The division truncates to whole MB: 1,572,864 bytes shows as "1M". The second value is 0 for a
// one-value format, and snprintf ignores it there. Output longer than 63 characters is cut.
std::string megabytes(const char* format, int64_t a, int64_t b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a / kLMDownloadMB, b / kLMDownloadMB);
    return text;
}

} // namespace

void LMDownloadCenterItem::fillFromTask(const std::shared_ptr<LMDownloadOperation>& task)
{
    LM_ASSERT_MAIN();
    // A null task leaves every field of the row as it was.
    if (!task)
        return;
    fileName = task->fileName();
    subTitle.set(task->subTitle);
    title.set(task->title);
    courseId = task->courseId;
    lessonId = task->lessonId;
    md5 = task->md5;
    size = task->size;
    expireTime = double(task->expireTime);
    lastModified = double(task->lastModified);
    downloadTask.set(task);
}

bool LMDownloadCenterItem::isExpired(double now) const
{
    LM_ASSERT_MAIN();
    // expireTime is in milliseconds and now is in seconds. For example, 1,700,000,000,000 ms
    // becomes 1,700,000,000 s, and the row is expired once now passes that. A zero expireTime
    // never expires.
    return expireTime != 0 && expireTime / 1000 < now;
}

LMDownloadBaseCell::LMDownloadBaseCell()
{
    setCellBackgroundColor(ui::Color::white());
    m_checkBox = ui::Button::make(ui::ButtonType::Custom);
    m_checkBox->setImage(ui::Image::named("checkbox_outline"), ui::ControlState::Normal);
    m_checkBox->setImage(ui::Image::named("checkbox"), ui::ControlState::Selected);
    // The centre ticks the row on a tap anywhere on it.
    m_checkBox->setUserInteractionEnabled(false);
    m_checkBox->setHidden(true);
    m_courseLabel = LabelHelper::labelWithFont<WLabel>(WSystemFont(15), WColorWithGray(34));
    m_courseLabel->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    m_lessonLabel = LabelHelper::labelWithFont<WLabel>(WSystemFont(12), WColorWithGray(102));
    m_lessonLabel->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    m_bottomLine = std::make_shared<ui::View>();
    m_bottomLine->setBackgroundColor(WColorWithHex(0xE1E1E1));
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{m_checkBox, m_courseLabel, m_lessonLabel, m_bottomLine})
        contentView()->addSubview(v);
}

std::shared_ptr<LMDownloadCenterItem> LMDownloadBaseCell::row() const
{
    // Null when no item is set or the item is some other kind of row.
    return std::dynamic_pointer_cast<LMDownloadCenterItem>(tableViewCellItem());
}

void LMDownloadBaseCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto shown = std::dynamic_pointer_cast<LMDownloadCenterItem>(item);
    if (!shown)
        return;
    // Each observer keeps one view in step with one of the row's values. Both title updates ask
    // for a new layout, since label sizes depend on the text.
    observeItem(shown->selected, [this](bool on) { m_checkBox->setSelected(on); });
    observeItem(shown->edit, [this](bool on) { m_checkBox->setHidden(!on); });
    observeItem(shown->subTitle, [this](const std::string& text) {
        m_courseLabel->setText(text);
        setNeedsLayout();
    });
    observeItem(shown->title, [this](const std::string& text) {
        m_lessonLabel->setText(text);
        setNeedsLayout();
    });
}

void LMDownloadBaseCell::placeLeftMark(ui::View& mark)
{
    // For the 80 pt row height, this gives y = (80 - 24) / 2 = 28.
    mark.setFrame({20, (contentView()->bounds().height() - 24) / 2, 24, 24});
}

void LMDownloadBaseCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    placeLeftMark(*m_checkBox);
    // Labels start 70 pt from the left, past the left mark. The width is clamped at 0 so a narrow
    // cell never gets a negative width.
    const double courseWidth = std::max(0.0, b.width() - 70 - 20);
    Sizes::sizeToFitSize(*m_courseLabel, {courseWidth, ui::kUnlimited});
    // min keeps the label within its column even if sizeToFit reports a wider size.
    m_courseLabel->setFrame({70, 20, std::min(courseWidth, Sizes::width(*m_courseLabel)), Sizes::height(*m_courseLabel)});
    // The lesson label leaves 100 pt on the right for the size or progress label on the same
    // bottom line.
    const double lessonWidth = std::max(0.0, b.width() - 70 - 100);
    Sizes::sizeToFitSize(*m_lessonLabel, {lessonWidth, ui::kUnlimited});
    const double lessonHeight = Sizes::height(*m_lessonLabel);
    m_lessonLabel->setFrame({70, b.height() - 20 - lessonHeight, std::min(lessonWidth, Sizes::width(*m_lessonLabel)), lessonHeight});
    // One physical pixel: 0.5 pt on a 2x screen.
    const double hairline = 1 / ui::Screen::main().scale();
    m_bottomLine->setFrame({0, b.height() - hairline, b.width(), hairline});
}

LMDownloadedCell::LMDownloadedCell()
{
    m_playIcon = std::make_shared<ui::ImageView>(ui::Image::named("play"));
    m_sizeLabel = LabelHelper::labelWithFont<WLabel>(WSystemFont(12), WColorWithGray(102));
    contentView()->addSubview(m_playIcon);
    contentView()->addSubview(m_sizeLabel);
}

void LMDownloadedCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    LMDownloadBaseCell::setTableViewCellItem(item);
    auto shown = row();
    if (!shown)
        return;
    // Shows the record's byte size in whole MB, so 3,670,016 bytes reads "3M".
    m_sizeLabel->setText(megabytes("%" PRId64 "M", shown->size));
    // In edit mode the play icon is hidden, and the base cell shows the check box in the same
    // spot.
    observeItem(shown->edit, [this](bool on) { m_playIcon->setHidden(on); });
    setNeedsLayout();
}

void LMDownloadedCell::layoutSubviews()
{
    LMDownloadBaseCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    placeLeftMark(*m_playIcon);
    Sizes::w_sizeToFit(*m_sizeLabel);
    Sizes::setRight(*m_sizeLabel, b.width() - 20);
    Sizes::setBottom(*m_sizeLabel, b.height() - 20);
}

LMDownloadingCell::LMDownloadingCell()
{
    m_progressButton = std::make_shared<LMDownloadButton>();
    m_progressButton->setColor(WColorWithHex(0x09BC64));
    // Taps go to the row rather than to the button.
    m_progressButton->setUserInteractionEnabled(false);
    m_progressLabel = LabelHelper::labelWithFont(WSystemFont(12), WColorWithGray(102));
    contentView()->addSubview(m_progressButton);
    contentView()->addSubview(m_progressLabel);
}

std::string LMDownloadingCell::progressText(int64_t downloaded, int64_t total, bool failed)
{
    // A failure takes precedence over the waiting text, even when the total is still 0.
    if (failed)
        return "下载失败，点击重试";
    if (total == 0)
        return "正在等待下载";
    // For example, 5,242,880 of 10,485,760 bytes reads "5M / 10M".
    return megabytes("%" PRId64 "M / %" PRId64 "M", downloaded, total);
}

void LMDownloadingCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    LMDownloadBaseCell::setTableViewCellItem(item);
    auto shown = row();
    if (!shown)
        return;
    // Any of these four changes redraws the whole progress display from the row's current values.
    observeItem(shown->downloadedSize, [this](int64_t) { showProgress(); });
    observeItem(shown->totalSize, [this](int64_t) { showProgress(); });
    observeItem(shown->failed, [this](bool) { showProgress(); });
    observeItem(shown->isPause, [this](bool) { showProgress(); });
    observeItem(shown->edit, [this](bool on) { m_progressButton->setHidden(on); });
}

void LMDownloadingCell::showProgress()
{
    auto shown = row();
    if (!shown)
        return;
    const int64_t total = shown->totalSize.get();
    // A total still unknown is an empty arc, not a division by zero.
    m_progressButton->setProgress(total > 0 ? double(shown->downloadedSize.get()) / double(total) : 0);
    // A failed download waits for a tap like a paused one.
    m_progressButton->setIsPause(shown->isPause.get() || shown->failed.get());
    m_progressLabel->setText(progressText(shown->downloadedSize.get(), total, shown->failed.get()));
    setNeedsLayout();
}

void LMDownloadingCell::layoutSubviews()
{
    LMDownloadBaseCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    // Takes the check box's place, which the edit observer hides it for.
    placeLeftMark(*m_progressButton);
    Sizes::w_sizeToFit(*m_progressLabel);
    Sizes::setRight(*m_progressLabel, b.width() - 20);
    Sizes::setBottom(*m_progressLabel, b.height() - 20);
}
