/*
 * Shows one category's courses as a paged table, fed by the course HTTP manager with the id from
 * the "category" query. A pull to refresh raises a generation counter and requests page 1. A
 * load-more requests m_curPage. requestPage records the generation at send time, so a refresh
 * started later makes older replies stale. Refresh replies read "courseList" and replace the rows;
 * load-more replies read "courseInfoList" and append. A scroll-to-top button appears once the
 * table is scrolled near one screen height.
 */
#include "app/catalog/LMCategoryListViewController.h"

#include "app/catalog/LMCourseInfoCellItem.h"
#include "app/catalog/LMScrollToTopButton.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(ui::ViewController, LMCategoryListViewController);

LMCategoryListViewController::LMCategoryListViewController()
    : m_manager(LMHTTPManager::courseManager())
{
}

void LMCategoryListViewController::initWithNavigatorURL(const std::string& url, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    WListTableViewController::initWithNavigatorURL(url, query);
    m_categoryId = core::at(query, "category");
}

void LMCategoryListViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    auto table = tableView();
    table->setBackgroundColor(WColorWithHex(0xF0F0F0));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    const auto weak = weakSelf<LMCategoryListViewController>();
    // The button's action goes through core::guarded with a weak self, the same guard that
    // requestPage uses for replies.
    m_scrollToTopButton = LMScrollToTopButton::addTo(*view(), 134, core::guarded(weak, [this](ui::Control&) { scrollToTop(); }));
    // The first page loads through the pull-to-refresh path, so it gets the same generation bump
    // and list replacement as a user's pull.
    prlmWrapper()->triggerPullToRefresh();
}

void LMCategoryListViewController::requestPage(uint64_t page,
                                               std::function<void(const core::Json& data, const std::optional<std::string>& error)> done)
{
    // A load-more does not raise the counter, so it carries the value of the current refresh.
    const uint64_t generation = m_generation;
    const auto weak = weakSelf<LMCategoryListViewController>();
    m_manager->GET("list.json", {{"cateId", m_categoryId.int64Value()}, {"page", page}, {"tag", 4}},
                   LMEnvelopeHandler(core::guarded(weak, [this, generation, done = std::move(done)](auto&, const core::Json& data,
                                                                                                   const std::optional<std::string>& error) {
                       // For example, a load-more sent at generation 3 followed by a refresh to 4
                       // gives 3 != 4, so the reply returns here without calling done.
                       if (generation != m_generation)
                           return;
                       // The error still reaches done, which then leaves the rows and the page
                       // counter as they were.
                       if (error)
                           showHint(*error, 1);
                       done(data, error);
                   })));
}

WListTableViewController::Items LMCategoryListViewController::cards(const core::Json& data, const char* key) const
{
    Items rows;
    // When the parse yields no array for the key, value_or turns it into no rows.
    for (auto& card : WObject::arrayWithDicionaryArray<LMCourseInfoCellItem>(core::at(data, key)).value_or(std::vector<std::shared_ptr<LMCourseInfoCellItem>>{}))
        rows.push_back(std::move(card));
    return rows;
}

void LMCategoryListViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&)
{
    LM_ASSERT_MAIN();
    ++m_generation;
    requestPage(1, [this](const core::Json& data, const std::optional<std::string>& error) {
        if (!error) {
            prlmWrapper()->setHasMore(true);
            // Page 1 is now in, so the next load-more asks for page 2.
            m_curPage = 2;
            setOneDItems(cards(data, "courseList"));
        }
        prlmWrapper()->didFinishRefreshing();
    });
}

void LMCategoryListViewController::scrollView_didTriggerLoadMore(ui::ScrollView&, WPRLMWrapper&)
{
    LM_ASSERT_MAIN();
    requestPage(m_curPage, [this](const core::Json& data, const std::optional<std::string>& error) {
        if (!error) {
            Items more = cards(data, "courseInfoList");
            // Further pages are expected only when this page brought at least 10 cards; a page of
            // 7 ends load-more.
            prlmWrapper()->setHasMore(more.size() > 9);
            ++m_curPage;
            // The current rows are copied first. With no items yet, the new cards make up the
            // whole list.
            Items all = oneDItems() ? oneDItems()->items : Items{};
            all.insert(all.end(), more.begin(), more.end());
            setOneDItems(std::move(all));
        }
        prlmWrapper()->didFinishLoadMore();
    });
}

void LMCategoryListViewController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    LM_ASSERT_MAIN();
    WListTableViewController::scrollViewDidScroll(scrollView);
    if (m_scrollToTopButton)
        m_scrollToTopButton->setHidden(scrollView.contentOffset().y < ui::Screen::main().size().height - 150);
}

void LMCategoryListViewController::scrollToTop()
{
    LM_ASSERT_MAIN();
    PZLogEvent("CourseRecmdTopBtn");
    // Scrolling a 1×1 rect at the origin into view brings back the top of the content, animated.
    tableView()->scrollRectToVisible({0, 0, 1, 1}, true);
}
