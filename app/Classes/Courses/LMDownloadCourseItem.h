#pragma once

#include <memory>
#include <string>

#include "app/Classes/Courses/LMCourseBaseLessonItem.h"
#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "platform/core/Observable.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

// A lesson row of the download picker: the lesson's recording with its size in whole MB and
// whether it can be, has been or is being downloaded, and a tick the picker toggles.
// status: 0 downloadable, 1 no recording offered, 2 downloaded, 3 downloading. The row asks
// the download manager when it is filled; the picker asks again when it shows the row.
class LMDownloadCourseItem : public LMCourseBaseLessonItem {
public:
    core::Observable<bool> selected{false};
    // The course title, handed to the download manager as the download's subtitle.
    std::string subTitle;
    int size = 0;
    core::Observable<int> status{0};

    std::string cellClass() const override { return "LMDownloadCourseCell"; }
    double heightForTableView(ui::TableView&) override { return 80; }
    void updateWithDictionary(const core::Json& dictionary) override;
    // The status the download manager gives the recording now.
    int currentStatus() const;
};

class LMDownloadCourseCell : public WTableViewCell {
public:
    LMDownloadCourseCell();

    const std::shared_ptr<ui::Button>& checkBox() const { return m_checkBox; }
    const std::shared_ptr<WLabel>& contentLabel() const { return m_contentLabel; }
    const std::shared_ptr<ui::Label>& sizeLabel() const { return m_sizeLabel; }
    const std::shared_ptr<ui::Label>& statusLabel() const { return m_statusLabel; }

    // The texts follow the row as it is given; a later status only moves the labels.
    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Button> m_checkBox;
    std::shared_ptr<WLabel> m_contentLabel;
    std::shared_ptr<ui::Label> m_sizeLabel;
    std::shared_ptr<ui::Label> m_statusLabel;
    std::shared_ptr<ui::View> m_bottomLine;
};
