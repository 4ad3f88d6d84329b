#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/Classes/Courses/LMCourseBaseLessonItem.h"
#include "app/kit/WTableViewCell.h"
#include "platform/core/Observable.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// A lesson row's play state. The schedule player sets it, the detail resets it to NotPlaying; the
// row's cell shows the three states and leaves itself as it was for any other value.
enum class LMLessonPlayStatus : int64_t {
    NotPlaying = 0,
    Paused = 1,
    Playing = 2,
};

// A lesson row of a foldable chapter, shown under its chapter while the chapter is unfolded.
class LMCourseScheduleLessonItem : public LMCourseBaseLessonItem {
public:
    core::Observable<LMLessonPlayStatus> playStatus{LMLessonPlayStatus::NotPlaying};
    // The chapter's title.
    std::string subTitle;

    void setPlayStatus(LMLessonPlayStatus status) { playStatus.set(status); }

    std::string cellClass() const override { return "LMCourseScheduleLessonCell"; }
    double heightForTableView(ui::TableView&) override { return 56; }
};

class LMCourseScheduleLessonCell : public WTableViewCell {
public:
    LMCourseScheduleLessonCell();

    const std::shared_ptr<ui::ImageView>& iconView() const { return m_iconView; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return m_titleLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    void showPlayStatus(LMLessonPlayStatus status);

    std::shared_ptr<ui::ImageView> m_iconView;
    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<ui::View> m_bottomLine;
};
