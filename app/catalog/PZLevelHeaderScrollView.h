#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "app/catalog/PZLevelHeaderItem.h"
#include "app/catalog/PZLevelHeaderPageControl.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

// The paged banner strip of the discover screen: one image per banner, a page turn every
// 4.5 s that wraps to the first, dots under the images, a tap opens the banner's page or course.
// Only the pages in view and one on each side have image views (reused as pages come and go),
// so a reply with thousands of banners makes and fetches a few.
//   auto carousel = PZLevelHeaderScrollView::create({{0, 0}, {375, 155}});  carousel->setItems(items);
// Main thread. The page timer holds the carousel weakly and stops once the carousel is gone.
class PZLevelHeaderScrollView : public ui::View, public ui::ScrollViewDelegate {
public:
    static std::shared_ptr<PZLevelHeaderScrollView> create(const ui::Rect& frame);
    ~PZLevelHeaderScrollView() override;

    void setItems(std::vector<std::shared_ptr<PZLevelHeaderItem>> items);
    const std::vector<std::shared_ptr<PZLevelHeaderItem>>& items() const { return m_items; }

    void pageGoGo();
    void pageChanged();
    void imageTapped(ui::View& tapped);

    int64_t currentPage() const { return m_currentPage; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return m_scrollView; }
    const std::shared_ptr<PZLevelHeaderPageControl>& pageControl() const { return m_pageControl; }
    const std::shared_ptr<core::Timer>& timer() const { return m_timer; }

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void layoutSubviews() override;

private:
    using ui::View::View;
    void initWithFrame(const ui::Rect& frame);
    void placePageControl();
    // Gives the pages in view and their neighbours an image view, and takes back the others'.
    void showPagesInView();
    std::shared_ptr<ui::ImageView> makePageView();

    std::shared_ptr<ui::ScrollView> m_scrollView;
    std::shared_ptr<PZLevelHeaderPageControl> m_pageControl;
    std::map<size_t, std::shared_ptr<ui::ImageView>> m_pageViews; // by page
    std::vector<std::shared_ptr<ui::ImageView>> m_spareViews;
    std::shared_ptr<core::Timer> m_timer;
    int64_t m_currentPage = 0;
    std::vector<std::shared_ptr<PZLevelHeaderItem>> m_items;
};
