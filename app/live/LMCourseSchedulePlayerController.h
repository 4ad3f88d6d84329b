#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Classes/Courses/LMCourseDetailTeacherButton.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "app/live/LMReplayViewController.h"

class LMCourseScheduleHeaderItem;
class LMCourseScheduleLessonItem;
class LMTeacher;

// One teacher of the schedule player's teachers row: the photo above the name.
class TeacherButton : public LMCourseDetailTeacherButton {
public:
    TeacherButton();
    void layoutSubviews() override;
};

// The course's teachers, one row, 80 high.
class LMPlayerTeacherItem : public WTableViewCellItem {
public:
    std::vector<std::shared_ptr<LMTeacher>> teachers;

    std::string cellClass() const override { return "LMPlayerTeacherCell"; }
    double heightForTableView(ui::TableView&) override { return 80; }
};

class LMPlayerTeacherCell : public WTableViewCell {
public:
    LMPlayerTeacherCell();

    const std::vector<std::shared_ptr<TeacherButton>>& teacherButtons() const { return m_teacherButtons; }
    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;
    void setSelected(bool, bool) override {}
    void setHighlighted(bool, bool) override {}

private:
    std::vector<std::shared_ptr<TeacherButton>> m_teacherButtons;
    std::shared_ptr<ui::Layer> m_bottomLine;
};

// The recordings of a bought course, one lesson at a time, with the course's teachers and its
// schedule below the player: a lesson row plays that lesson, a chapter row folds or unfolds. The
// schedule rows are the course detail's own, so their fold and play states show there too.
//   URLAction::openWithQuery("lm://player", {{"courseInfos", rows}, {"teachers", teachers},
//                                            {"playingItem", lesson}, {"title", name}, {"complete", done}});
// Main thread.
class LMCourseSchedulePlayerController : public LMReplayViewController {
public:
    using Rows = std::vector<std::shared_ptr<WTableViewCellItem>>;

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;

    void viewDidLoad() override;
    bool enablePullToRefresh() const override { return false; }
    bool enableLoadMore() const override { return false; }
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void scrollView_didTriggerLoadMore(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                         const std::optional<ui::IndexPath>& indexPath) override;

protected:
    void fetchInfo() override;
    void playerControl() override;
    // Every row idle and the course detail told, once, before the shared teardown.
    void _dismiss() override;

private:
    void playItem();
    Rows m_courseInfos;
    std::vector<std::shared_ptr<LMTeacher>> m_teachers;
    std::shared_ptr<LMCourseScheduleLessonItem> m_playingItem;
    std::function<void()> m_complete;
};
