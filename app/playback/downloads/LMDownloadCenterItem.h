#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "app/Classes/Courses/LMDownloadOperation.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Observable.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class LMDownloadButton;

// The centre counts sizes in whole "M" of this many bytes.
inline constexpr int64_t kLMDownloadMB = 1048576;

// One download of the download centre: the lesson and course titles, its sizes, whether it is
// paused, finished or failed, and the operation behind it. A finished row shows in a
// LMDownloadedCell, any other in a LMDownloadingCell; the class is asked anew each time the
// table builds the row. The centre makes a row when the table asks for it and binds a
// downloading row's state to its operation while the row's cell is on screen.
//   auto row = std::make_shared<LMDownloadCenterItem>();  row->downloadTask.set(op);
// Main thread only.
class LMDownloadCenterItem : public WTableViewCellItem {
public:
    core::Observable<bool> isPause{false};
    core::Observable<bool> edit{false};
    core::Observable<bool> selected{false};
    core::Observable<bool> completed{false};
    // The transfer or the check of its file failed; a tap starts it again.
    core::Observable<bool> failed{false};
    int courseId = 0;
    core::Observable<std::string> subTitle;
    core::Observable<std::string> title;
    core::Observable<int64_t> downloadedSize{0};
    core::Observable<int64_t> totalSize{0}; // 0 before the first progress report
    std::string fileName;
    double expireTime = 0; // ms since 1970; 0 = never
    double lastModified = 0;
    std::string md5;
    std::string lessonId;
    int64_t size = 0; // the record's size in bytes
    core::Observable<std::shared_ptr<LMDownloadOperation>> downloadTask;
    // The centre's following of the download, while the row's cell is on screen.
    core::Lifetime binding;

    // Copies the lesson's fields from the operation and makes it the row's task.
    void fillFromTask(const std::shared_ptr<LMDownloadOperation>& task);
    // Whether the viewing right ended before now (seconds since 1970).
    bool isExpired(double now) const;

    std::string cellClass() const override { return completed.get() ? "LMDownloadedCell" : "LMDownloadingCell"; }
    double heightForTableView(ui::TableView&) override { return 80; }
};

// What both download cells show: the check box of edit mode, the course and lesson titles and a
// hairline at the bottom, following the row as it changes.
class LMDownloadBaseCell : public WTableViewCell {
public:
    LMDownloadBaseCell();

    const std::shared_ptr<ui::Button>& checkBox() const { return m_checkBox; }
    const std::shared_ptr<WLabel>& courseLabel() const { return m_courseLabel; }
    const std::shared_ptr<WLabel>& lessonLabel() const { return m_lessonLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

protected:
    // The row shown, or null.
    std::shared_ptr<LMDownloadCenterItem> row() const;
    // Places a 24 pt mark at the left, vertically centred, where the check box also sits.
    void placeLeftMark(ui::View& mark);

private:
    std::shared_ptr<ui::Button> m_checkBox;
    std::shared_ptr<WLabel> m_courseLabel;
    std::shared_ptr<WLabel> m_lessonLabel;
    std::shared_ptr<ui::View> m_bottomLine;
};

// A finished download: a play icon (the check box in edit mode) and the file's size in MB.
class LMDownloadedCell : public LMDownloadBaseCell {
public:
    LMDownloadedCell();

    const std::shared_ptr<ui::ImageView>& playIcon() const { return m_playIcon; }
    const std::shared_ptr<WLabel>& sizeLabel() const { return m_sizeLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> m_playIcon;
    std::shared_ptr<WLabel> m_sizeLabel;
};

// A download under way: the progress button (the check box in edit mode) and the bytes so far.
class LMDownloadingCell : public LMDownloadBaseCell {
public:
    LMDownloadingCell();

    const std::shared_ptr<LMDownloadButton>& progressButton() const { return m_progressButton; }
    const std::shared_ptr<ui::Label>& progressLabel() const { return m_progressLabel; }

    // "%lldM / %lldM" of the bytes so far and the total, "正在等待下载" before the total is known,
    // and the failure text for a failed download.
    static std::string progressText(int64_t downloaded, int64_t total, bool failed);

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    void showProgress();

    std::shared_ptr<LMDownloadButton> m_progressButton;
    std::shared_ptr<ui::Label> m_progressLabel;
};
