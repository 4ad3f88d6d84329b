/*
 * Runs the paged banner carousel: a paging scroll view of image views, a dot control in a 10-point
 * strip below it, and a timer that repeats every 4.5 s. create builds the object first and then
 * wires it up, because initWithFrame needs shared_from_this for the scroll delegate. setItems,
 * scrolling and layout all lead into showPagesInView. It gives image views only to the pages in
 * sight and one neighbour on each side, and it recycles the others through a spare list. The timer
 * and dot taps move m_currentPage and animate the offset. scrollViewDidScroll reads the page back
 * from the offset, so the dots and the counter follow a drag.
 */
#include "app/catalog/PZLevelHeaderScrollView.h"

#include <algorithm>
#include <cmath>

#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebImage.h"

std::shared_ptr<PZLevelHeaderScrollView> PZLevelHeaderScrollView::create(const ui::Rect& frame)
{
    // The object is built with new because the constructor is private. initWithFrame runs only
    // once the shared_ptr owns the object, since shared_from_this and weakSelf need an owner.
    auto carousel = std::shared_ptr<PZLevelHeaderScrollView>(new PZLevelHeaderScrollView(frame));
    carousel->initWithFrame(frame);
    return carousel;
}

PZLevelHeaderScrollView::~PZLevelHeaderScrollView()
{
    // The timer is null only if initWithFrame never ran. Otherwise the repeating schedule is
    // stopped here so it fires no more.
    if (m_timer)
        m_timer->invalidate();
}

void PZLevelHeaderScrollView::initWithFrame(const ui::Rect& frame)
{
    setBackgroundColor(ui::Color::clear());
    const double w = frame.size.width, h = frame.size.height;

    // The bottom 10 points of the frame stay free for the dots; for example, a 375×155 frame gives
    // a 375×145 scroll area.
    m_scrollView = std::make_shared<ui::ScrollView>(ui::Rect{{0, 0}, {w, h - 10}});
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setBounces(false);
    m_scrollView->setDelegate(std::static_pointer_cast<PZLevelHeaderScrollView>(shared_from_this()));
    addSubview(m_scrollView);

    m_pageControl = std::make_shared<PZLevelHeaderPageControl>();
    m_pageControl->setBackgroundColor(ui::Color::clear());
    m_pageControl->setDotImage(ui::Image::named("toggle_rectangle"));
    m_pageControl->setCurrentDotImage(ui::Image::named("toggle_current_rectangle"));
    m_pageControl->setDotSpacing(12);
    auto weak = weakSelf<PZLevelHeaderScrollView>();
    // A dot tap has already changed the control's value. Copying it into m_currentPage before
    // pageChanged makes the timer's next step count on from the chosen page.
    m_pageControl->addAction(ui::ControlEvent::ValueChanged, core::guarded(weak, [this](ui::Control&) {
        m_currentPage = m_pageControl->currentPage();
        pageChanged();
    }));
    addSubview(m_pageControl);

    m_currentPage = 0;
    m_timer = core::Timer::schedule(4.5, true, core::guarded(weak, [this](core::Timer&) { pageGoGo(); }));
}

void PZLevelHeaderScrollView::setItems(std::vector<std::shared_ptr<PZLevelHeaderItem>> items)
{
    LM_ASSERT_MAIN();
    m_items = std::move(items);
    // Every page shows anew: the same place may hold another banner now.
    for (auto& [page, view] : m_pageViews) {
        // Detached views go to the spare list rather than being dropped, so showPagesInView reuses
        // them.
        view->removeFromSuperview();
        m_spareViews.push_back(std::move(view));
    }
    m_pageViews.clear();

    const ui::Size page = m_scrollView->bounds().size;
    // The content width is the page width times the banner count; for example, 3 banners at 375
    // give 1125. With no banners the width is zero and pageGoGo does nothing.
    m_scrollView->setContentSize({page.width * double(m_items.size()), page.height - 10});
    m_pageControl->setNumberOfPages(int(m_items.size()));
    // The dot count changes the control's fitted size, so the control is placed again after
    // setNumberOfPages.
    placePageControl();
    showPagesInView();
}

std::shared_ptr<ui::ImageView> PZLevelHeaderScrollView::makePageView()
{
    auto imageView = std::make_shared<ui::ImageView>();
    // Aspect fill with clipping crops an image of another shape to the page.
    imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->setUserInteractionEnabled(true);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // The image view holds the tap, and the carousel the image view.
    tap->addAction(core::guarded(std::weak_ptr(imageView), [this](ui::ImageView& view, ui::GestureRecognizer& r) {
        // Only a recognised tap opens the banner; other gesture states are ignored.
        if (r.state() == ui::GestureRecognized)
            imageTapped(view);
    }));
    imageView->addGestureRecognizer(tap);
    return imageView;
}

void PZLevelHeaderScrollView::showPagesInView()
{
    const ui::Size page = m_scrollView->bounds().size;
    const double count = double(m_items.size());
    double first = 0, end = 0;
    // Before layout the width is zero, so first and end stay 0 and every page view goes back to
    // the spare list.
    if (page.width > 0) {
        const double x = m_scrollView->contentOffset().x;
        // For example, with width 375 and offset 400, first is floor(1.07)−1 = 0 and end is
        // ceil(2.07)+1 = 4. Pages 0 to 3 get views: the visible pages 1 and 2 plus one on each
        // side. end is never below first.
        first = std::clamp(std::floor(x / page.width) - 1, 0.0, count);
        end = std::clamp(std::ceil((x + page.width) / page.width) + 1, first, count);
    }
    // Views outside [first, end) are detached and stashed. erase returns the next entry, so the
    // loop stays valid.
    for (auto it = m_pageViews.begin(); it != m_pageViews.end();) {
        if (double(it->first) >= first && double(it->first) < end) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        m_spareViews.push_back(std::move(it->second));
        it = m_pageViews.erase(it);
    }
    for (size_t i = size_t(first); i < size_t(end); ++i) {
        // A page that already has a view keeps it and its image, so scrolling does not load the
        // image again.
        if (m_pageViews.count(i))
            continue;
        std::shared_ptr<ui::ImageView> view;
        if (m_spareViews.empty()) {
            view = makePageView();
        } else {
            view = std::move(m_spareViews.back());
            m_spareViews.pop_back();
        }
        view->setFrame({{double(i) * page.width, 0}, page});
        // The tag carries the page index to imageTapped; this is how a tap on a reused view finds
        // its banner.
        view->setTag(int(i));
        ui::WebImage::setImage(view, m_items[i]->image, ui::Image::named("banner0"));
        m_scrollView->addSubview(view);
        m_pageViews.emplace(i, std::move(view));
    }
}

void PZLevelHeaderScrollView::placePageControl()
{
    // The fitted width gets 5 extra points. For a 145-high page and a 60×20 control, the result is
    // 65 wide at x = 187.5−32.5 = 155 and y = 145+5−10 = 140, inside the dot strip.
    ui::Size size = m_pageControl->sizeThatFits({});
    size.width += 5;
    const ui::Size page = m_scrollView->bounds().size;
    m_pageControl->setFrame({{page.width * 0.5 - size.width / 2, page.height + 5 - size.height / 2}, size});
}

void PZLevelHeaderScrollView::pageGoGo()
{
    LM_ASSERT_MAIN();
    const int pages = m_pageControl->numberOfPages();
    if (pages == 0)
        return;
    // The page wraps: with 3 pages, page 2 goes to 0.
    m_currentPage = (m_currentPage + 1) % pages;
    pageChanged();
}

void PZLevelHeaderScrollView::pageChanged()
{
    LM_ASSERT_MAIN();
    // The offset change is animated, and the scroll callbacks update the dots and the page views
    // as it moves.
    m_scrollView->setContentOffset({m_scrollView->bounds().size.width * double(m_currentPage), 0}, true);
}

void PZLevelHeaderScrollView::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    LM_ASSERT_MAIN();
    // This runs on every offset change, so a page's view is ready before the page comes into
    // sight.
    showPagesInView();
    const double width = scrollView.bounds().size.width;
    if (width <= 0)
        return;
    // The offset is rounded to the nearest page: at width 375, an offset above 187.5 counts as
    // page 1.
    const int64_t page = int64_t(std::floor(scrollView.contentOffset().x / width + 0.5));
    if (page != m_currentPage) {
        m_pageControl->setCurrentPage(int(page));
        m_currentPage = page;
    }
}

void PZLevelHeaderScrollView::layoutSubviews()
{
    ui::View::layoutSubviews();
    // The scroll frame follows the view's bounds minus the dot strip; the dots and pages are then
    // placed again for the new size.
    m_scrollView->setFrame({{0, 0}, {bounds().size.width, bounds().size.height - 10}});
    placePageControl();
    showPagesInView();
}

void PZLevelHeaderScrollView::imageTapped(ui::View& tapped)
{
    LM_ASSERT_MAIN();
    const size_t index = size_t(tapped.tag());
    // An index past m_items, as after a shorter list replaced the items, does nothing.
    if (index >= m_items.size())
        return;
    const auto& item = m_items[index];
    // Every in-range tap is logged before the type check, so a banner of another type is logged
    // but opens nothing.
    PZLogManager::log("CourseRecmdHead", item->courseId);
    if (item->type == "0")
        URLAction::openWithQuery("lm://webview", {{"url", item->url}}, true);
    else if (item->type == "1")
        URLAction::openWithQuery("lm://courseDetail", {{"courseId", item->courseId}, {"courseName", std::string("课程详情")}}, true);
}
