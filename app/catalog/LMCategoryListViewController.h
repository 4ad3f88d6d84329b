#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WListTableViewController.h"
#include "platform/core/Value.h"
#include "platform/ui/Button.h"

// "lm://category" with "category": every course of one zone as course cards, page by page from
// "list.json". Page 1 loads when the screen opens and on every pull down (replacing the list);
// a pull up past the end loads the next page while the last one was full (10 or more cards).
// A failed page shows its error as a hint and changes nothing, so the next pull asks again.
// Main thread. A refresh supersedes a page still loading: its reply is dropped.
class LMCategoryListViewController : public WListTableViewController {
public:
    LMCategoryListViewController();

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;

    // The zone, a number or a decimal text; only its integer value is sent.
    const core::Value& categoryId() const { return m_categoryId; }
    void setCategoryId(core::Value categoryId) { m_categoryId = std::move(categoryId); }

    std::string title() const override { return "课程专区"; }
    std::string logViewName() const override { return "CourseZonePage"; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    bool enablePullToRefresh() const override { return true; }
    bool enableLoadMore() const override { return true; }

    void viewDidLoad() override;
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void scrollView_didTriggerLoadMore(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollToTop();

private:
    // GET "list.json" for a page; done runs with the cards' dictionary or the error text.
    void requestPage(uint64_t page, std::function<void(const core::Json& data, const std::optional<std::string>& error)> done);
    Items cards(const core::Json& data, const char* key) const;

    std::shared_ptr<LMHTTPManager> m_manager;
    // The next page to load: 1 at first, 2 after the first page.
    uint64_t m_curPage = 1;
    std::shared_ptr<ui::Button> m_scrollToTopButton;
    core::Value m_categoryId;
    // Counts refreshes; a page's reply applies only within the refresh it was asked in.
    uint64_t m_generation = 0;
};
