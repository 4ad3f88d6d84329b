#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/catalog/LMMyCourseItem.h"
#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"

// One of the learner's courses in my courses: cover, title, time, and at the bottom the category,
// the next live time, or, while a class is live, the live mark with the lesson progress and a
// button into the live classroom. Selecting it opens the course detail.
//   auto row = std::make_shared<LMMyCourseListItem>(course);  row->isLast = true;
// Main thread only.
class LMMyCourseListItem : public WTableViewCellItem {
public:
    LMMyCourseListItem() = default;
    explicit LMMyCourseListItem(std::shared_ptr<LMMyCourseItem> course) : viewModel(std::move(course)) {}

    // The last row of its section: its separator spans the full width.
    bool isLast = false;
    std::shared_ptr<LMMyCourseItem> viewModel;

    std::string cellClass() const override { return "LMMyCourseListCell"; }
    double heightForTableView(ui::TableView&) override { return 120; }
    std::optional<WURLAction> action() override;
};

class LMMyCourseListCell : public WTableViewCell {
public:
    LMMyCourseListCell();

    // "y年M月d日 HH:mm下次直播" in local time for a time in milliseconds above 0, else the text
    // that all classes are over.
    static std::string nextLiveText(double milliseconds);
    // "正在直播<index>/<total>课时", the numbers in green.
    static ui::AttributedString progressText(const std::string& index, const std::string& totalCourses);
    // "lm://live/<course>/<lesson>/<sub-lesson>" with each part percent-encoded; nullopt when a
    // part is missing, since the route would then name another screen.
    static std::optional<std::string> liveRoute(const LMMyCourseItem& course);

    const std::shared_ptr<ui::ImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<WLabel>& timeLabel() const { return m_timeLabel; }
    const std::shared_ptr<WLabel>& stateLabel() const { return m_stateLabel; }
    const std::shared_ptr<WLabel>& liveLabel() const { return m_liveLabel; }
    const std::shared_ptr<WLabel>& nextliveLabel() const { return m_nextliveLabel; }
    const std::shared_ptr<ui::ImageView>& liveIcon() const { return m_liveIcon; }
    const std::shared_ptr<ui::Button>& liveButton() const { return m_liveButton; }
    const std::shared_ptr<ui::Layer>& line() const { return m_line; }
    const std::shared_ptr<WLabel>& categoryLabel() const { return m_categoryLabel; }

    // Shows the row's course and follows its fields until it is given another item.
    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;
    // The live button: logs, then opens the live classroom when the network is up.
    void enterLive();

protected:
    // Which of the bottom views show, from the course's current values.
    void updateVisibility();

    std::shared_ptr<ui::ImageView> m_imageView;
    std::shared_ptr<WLabel> m_titleLabel;
    std::shared_ptr<WLabel> m_timeLabel;
    std::shared_ptr<WLabel> m_stateLabel;
    std::shared_ptr<WLabel> m_liveLabel;
    std::shared_ptr<WLabel> m_nextliveLabel;
    std::shared_ptr<ui::ImageView> m_liveIcon;
    std::shared_ptr<ui::Button> m_liveButton;
    std::shared_ptr<ui::Layer> m_line;
    std::shared_ptr<WLabel> m_categoryLabel;
    std::shared_ptr<LMMyCourseItem> m_course;
};
