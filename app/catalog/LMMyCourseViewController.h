#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/catalog/LMMyCourseModel.h"
#include "app/kit/WListTableViewController.h"
#include "platform/ui/Image.h"

// The second tab: the learner's courses from "mycourse.json", the started ones under "已开课",
// those not yet started under "未开课", then a bar into the expired courses when there are any.
// Signed out it invites to sign in and sends nothing; signed in without courses it says so. It
// reloads on pull, whenever it is shown signed in, on every sign-in and on "updateCourse".
// A failed load keeps the courses already shown (or shows a reload row) with a hint.
//   LM_REGISTER_CLASS(ui::ViewController, LMMyCourseViewController) — made by class name.
// Main thread. Reloads may overlap: only the latest request's reply counts, and none after a
// sign-out.
class LMMyCourseViewController : public WListTableViewController {
public:
    LMMyCourseViewController();

    // With the key "autoGenerateBackBtn" (any value) the screen gets a back button.
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;

    bool enablePullToRefresh() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool hasPZNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return m_autoGenerateBackBtn; }
    std::optional<std::string> tabBarItemName() const override { return "我的课程"; }
    std::shared_ptr<ui::Image> tabBarImage() const override { return ui::Image::named("ico_class_normal"); }
    std::shared_ptr<ui::Image> selectedTabBarImage() const override { return ui::Image::named("ico_class_current"); }
    std::string logViewName() const override { return "UserCoursePage"; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Reloads through pull-to-refresh, in place once courses are shown; the handler of "updateCourse".
    void updateView();
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    // Builds the row arrays from viewModel().
    void prepareData();
    // The base's selection, then the course row's event.
    void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                         const std::optional<ui::IndexPath>& indexPath) override;
    // The reload row's button.
    void handleActionForCell(WTableViewCell& cell, const core::Value& object, const std::string& info) override;

private:
    void showSignedOut();
    void didLoad(const core::Json& data, const std::optional<std::string>& error);
    // The reply lists the courses shown, in their places: they take its fields and the rows stay.
    bool followInPlace(const LMMyCourseModel& model);

    bool m_autoGenerateBackBtn = false;
    // The last reply shown; null until one arrives, and again after a sign-out.
    std::shared_ptr<LMMyCourseModel> m_viewModel;
    Items m_allStartItems;
    Items m_allUnstartItems;
    Items m_invalidItems;
    // Counts requests; a reply applies only while its request is the latest.
    uint64_t m_generation = 0;
};

namespace MyCourses {
// A failed course list: the hint with the error text for a second, and the rows shown before
// stay when keepShown, else one row with a reload button takes their place.
void showFailure(WListTableViewController& screen, bool keepShown, const std::optional<std::string>& error);
} // namespace MyCourses
