#pragma once

#include <memory>

#include "app/Classes/Courses/LMCourseBaseLessonItem.h"
#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"

// A lesson row of the flat timeline: its number, its title over its start date, and a button
// for its state (not started, live now, watch the recording). The button reports to the
// table screen; the row itself selects nothing.
class LMCourseDetailLessonListItem : public LMCourseBaseLessonItem {
public:
    bool autoSetValues() const { return true; }
    std::string cellClass() const override { return "LMCourseDetailLessonListCell"; }
    // The text's height at the table width less 185, plus 40; at least 80.
    double heightForTableView(ui::TableView& tableView) override;
    void updateWithDictionary(const core::Json& dictionary) override;
};

class LMCourseDetailLessonListCell : public WTableViewCell {
public:
    LMCourseDetailLessonListCell();

    const std::shared_ptr<ui::Layer>& bottomLine() const { return m_bottomLine; }
    const std::shared_ptr<WLabel>& indexLabel() const { return m_indexLabel; }
    const std::shared_ptr<WLabel>& contentLabel() const { return m_contentLabel; }
    const std::shared_ptr<ui::Button>& playButton() const { return m_playButton; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;
    void playButtonAction();

private:
    std::shared_ptr<ui::Layer> m_bottomLine;
    std::shared_ptr<WLabel> m_indexLabel;
    std::shared_ptr<WLabel> m_contentLabel;
    std::shared_ptr<ui::Button> m_playButton;
};
