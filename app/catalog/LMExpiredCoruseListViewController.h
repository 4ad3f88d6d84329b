#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/WListTableViewController.h"

// "lm://expired_courses": the learner's courses whose validity ended, greyed, from
// "mycourse.json" with "expire". A row opens the course detail. A failed load keeps the rows
// shown (or shows a reload row) with a hint.
// Main thread only.
class LMExpiredCoruseListViewController : public WListTableViewController {
public:
    std::string title() const override { return "失效课程"; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    bool enablePullToRefresh() const override { return true; }

    void viewDidLoad() override;
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    // The base's selection (the course detail), then the event of an expired course.
    void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                         const std::optional<ui::IndexPath>& indexPath) override;
    // The reload row's button.
    void handleActionForCell(WTableViewCell& cell, const core::Value& object, const std::string& info) override;

private:
    void didLoad(const core::Json& data, const std::optional<std::string>& error);

    bool m_loaded = false;
    uint64_t m_generation = 0;
};
