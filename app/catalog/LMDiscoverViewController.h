#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WListTableViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

// The first tab: the catalogue's front page. One "index.json" request fills it: the banner
// carousel as the table header, the course zones two tiles a row under "课程专区", then the
// featured course cards under "精选课程". It reloads on pull, on every sign-in value and on the
// notification "updateDiscover"; a failed load shows one full-height row with a reload button.
//   LM_REGISTER_CLASS(ui::ViewController, LMDiscoverViewController) — made by class name.
// Main thread. Reloads may overlap: only the latest request's reply is shown.
class LMDiscoverViewController : public WListTableViewController {
public:
    LMDiscoverViewController();

    bool enablePullToRefresh() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool hasPZNavigationBar() const override { return true; }
    std::string title() const override { return "Morvane"; }
    std::optional<std::string> tabBarItemName() const override { return "发现课程"; }
    std::shared_ptr<ui::Image> tabBarImage() const override { return ui::Image::named("ico_discover_normal"); }
    std::shared_ptr<ui::Image> selectedTabBarImage() const override { return ui::Image::named("ico_discover_current"); }
    std::string logViewName() const override { return "CourseRecmdPage"; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    // Reloads through pull-to-refresh; while a load runs, sends a newer request that supersedes it.
    void updateView();
    // The error row's reload button.
    void handleActionForCell(WTableViewCell& cell, const core::Value& object, const std::string& info) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollToTop();

    // Developer entries, put on the screen's own bar by hand (nothing in the program does): a
    // button that covers the list with a field for a course id ("CourseDebug", left) or for
    // "course,lesson,sub-lesson" ids ("LiveDebug", right) and opens that course or live class.
    void debugCourse();
    void debugLive();

private:
    // A text button for the bar that calls tapped while the screen lives.
    std::shared_ptr<ui::BarButtonItem> debugBarItem(const std::string& title, std::function<void()> tapped);
    // The cover with its strip under the bar; enter gets the field's text (and may keep the cover).
    void showDebugEntry(const std::string& placeholder, const std::string& buttonTitle, std::function<void(const std::string&)> enter);
    void removeDebugEntry();

    void load();
    void didLoad(const core::Json& data, const std::optional<std::string>& error);

    std::shared_ptr<LMHTTPManager> m_manager;
    std::shared_ptr<ui::Button> m_scrollToTopButton;
    std::shared_ptr<ui::Control> m_debugCover;
    // Counts requests; a reply applies only while its request is the latest.
    uint64_t m_generation = 0;
};
