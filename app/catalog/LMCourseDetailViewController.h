#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Classes/Courses/LMCourseDetailModel.h"
#include "app/Classes/Courses/LMCourseDetailSectionHeaderItem.h"
#include "app/kit/WLabel.h"
#include "app/kit/WListTableViewController.h"
#include "platform/core/Observable.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TableView.h"

class LMCourseScheduleHeaderItem;
class LMCourseScheduleLessonItem;
class LMCourseBaseLessonItem;

// One course: "detail.json" for the course id fills the header rows (cover, sign-up time,
// title and prices, hours and teachers) and a second section under a tab strip: the
// introduction, then one tab per schedule. A bar at the bottom signs up for a course not yet
// bought. From here a learner signs in or up, enters a live lesson, replays or plays a
// downloaded one, opens the download picker, shares, and opens a teacher's page, all by route.
//   URLAction::openWithQuery("lm://courseDetail", {{"courseId", "1024"}, {"courseName", "雅思"}});
// Main thread. It reloads on every sign-in value, after a sign-up and on pull; only the latest
// request's reply is shown. Callbacks handed to the sign-up and player screens hold it.
class LMCourseDetailViewController : public WListTableViewController, public ui::AlertViewDelegate {
public:
    // The lesson ids the two players take for a lesson: the local player's "lessonId" and the
    // live screen's "subLesson". A lesson in a schedule has three parts in all, the sub-lesson id
    // standing a second time as the last; the live screen joins lesson and sub-lesson, so both
    // players see the same id.
    struct LessonRouteIds {
        std::string localLessonId;
        std::string liveSubLesson;
    };
    static LessonRouteIds lessonRouteIds(const LMLessonModel& lesson);

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;
    bool initWithPatternArguments(const std::vector<std::string>& selectors, const std::vector<std::string>& arguments) override;
    void initWithCourseID(const std::optional<std::string>& courseID);

    const core::Json& responseObject() const { return m_responseObject; }

    bool enablePullToRefresh() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    std::string logViewName() const override { return "CourseDetailPage"; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setupBottomBar();

    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    // Reloads through pull-to-refresh; while a load runs, sends a newer request that supersedes it.
    void updateView();
    void setupData();
    // Shows tab t: 0 the introduction, k >= 1 schedule tab k - 1; rows slide in from the side of
    // the tab chosen. Nothing before the first reply.
    void setSectionIndex(int index);
    void submitCourse();
    using WListTableViewController::hideLoading;
    void hideLoading();

    void handleActionForCell(WTableViewCell& cell, const core::Value& object, const std::string& info) override;
    void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                         const std::optional<ui::IndexPath>& indexPath) override;
    std::shared_ptr<WTableViewCellItem> objectForTableviewSectionHeader(ui::TableView& tableView, int section) override;
    void alertView_clickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

private:
    void load();
    void didLoad(const core::Json& data, const std::optional<std::string>& error);
    bool showsTabStrip() const;
    void toggleChapter(const std::shared_ptr<LMCourseScheduleHeaderItem>& chapter, ui::TableView& tableView);
    void openPlayer(const std::shared_ptr<LMCourseScheduleLessonItem>& lesson);
    void openLesson(const LMCourseBaseLessonItem& row);
    void showPurchaseAlert();
    // The course's name for the screens it opens: the reply's title once one came, else the
    // screen's own title (the route's name, or "课程详情").
    std::string courseTitle() const;
    void shareAction();
    void downloadAction();

    std::shared_ptr<LMCourseDetailSectionHeaderItem> m_sectionHeaderItem;
    std::shared_ptr<ui::Button> m_downloadButton;
    std::shared_ptr<ui::Button> m_shareButton;
    std::shared_ptr<ui::BarButtonItem> m_downloadBarButton;
    std::shared_ptr<ui::BarButtonItem> m_shareBarButton;
    bool m_scrolledFlag = false;
    int m_sectionIndex = 0;
    std::shared_ptr<ui::View> m_bottomBar;
    std::shared_ptr<ui::Layer> m_bottomBarLine;
    std::shared_ptr<ui::Button> m_signUpButton;
    std::shared_ptr<WLabel> m_priceLabel;
    std::shared_ptr<WLabel> m_marketPriceLabel;
    std::string m_courseID;
    std::string m_courseName;
    core::Observable<std::shared_ptr<LMCourseDetailModel>> m_detailModel;
    core::Json m_responseObject;
    std::shared_ptr<WTableSection> m_courseInfos;
    // Counts requests; a reply applies only while its request is the latest.
    uint64_t m_generation = 0;
};
