/*
 * Shows a paged guide: the image names come from the navigator query, viewDidLoad builds a paging
 * scroll view with one image view per name, page dots and an enter button, and the scroll callback
 * keeps the dots current and closes the guide once it is dragged past its last page. Setting the
 * current page logs a page view numbered from 1. m_closing makes the drag-past close fire only
 * once.
 */
#include "app/kit/WGuideViewController.h"

#include <cmath>

#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Json.h"
#include "platform/core/Guard.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

// Registers WGuideViewController with the class registry under ui::ViewController.
LM_REGISTER_CLASS(ui::ViewController, WGuideViewController);

void WGuideViewController::initWithNavigatorURL(const std::string& url, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    WViewController::initWithNavigatorURL(url, query);
    // Names from an earlier init are dropped before the query's list is read.
    m_images.clear();
    const core::Json given = core::at(query, "guideImages").json();
    // Entries that are not strings are skipped, so three names with one number among them give
    // three pages.
    for (const auto& name : core::asArray(given))
        if (name.is_string())
            m_images.push_back(name.get<std::string>());
}

void WGuideViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    const ui::Rect frame = view()->frame();
    const double w = frame.width(), h = frame.height();
    const int pages = int(m_images.size());

    m_guideView = std::make_shared<ui::ScrollView>(frame);
    // One screen width per page: with 3 pages on a 375-point-wide view the content is 1125 points
    // wide.
    m_guideView->setContentSize({w * pages, h});
    m_guideView->setPagingEnabled(true);
    m_guideView->setScrollEnabled(true);
    m_guideView->setUserInteractionEnabled(true);
    m_guideView->setShowsHorizontalScrollIndicator(false);
    m_guideView->setShowsVerticalScrollIndicator(false);
    m_guideView->setBounces(true);
    m_guideView->setDelegate(selfAs<WGuideViewController>());
    view()->addSubview(m_guideView);

    // The dots sit 18 points from the top, 60 points narrower than the view, then centred.
    m_pageControl = std::make_shared<ui::PageControl>(ui::Rect{0, 18, w - 60, 6});
    m_pageControl->setNumberOfPages(pages);
    Sizes::setCenterX(*m_pageControl, w / 2);
    m_pageControl->setUserInteractionEnabled(false);
    m_pageControl->setDotImage(ui::Image::named("toggle_rectangle"));
    m_pageControl->setCurrentDotImage(ui::Image::named("toggle_current_rectangle"));
    m_pageControl->setDotSpacing(12);
    m_pageControl->setBackgroundColor(ui::Color::clear());
    view()->addSubview(m_pageControl);
    generateGuideView();
    // Page 0 is set only when there are pages, which logs "StartPage1"; an empty guide logs
    // nothing.
    if (pages > 0)
        setCurrentPage(0);

    m_enterButton = ui::Button::make(ui::ButtonType::Custom);
    m_enterButton->setBackgroundColor(WColorWithHex(0x09BC64));
    m_enterButton->setTitle("立即加入", ui::ControlState::Normal);
    m_enterButton->layer().setCornerRadius(5);
    m_enterButton->setClipsToBounds(true);
    // The button is 80 points narrower than the view, centred, with its bottom 40 points above the
    // view's bottom.
    m_enterButton->setFrame({0, 0, w - 80, 50});
    Sizes::setCenterX(*m_enterButton, w / 2);
    Sizes::setBottom(*m_enterButton, h - 40);
    m_enterButton->addAction(ui::ControlEvent::TouchUpInside,
                             core::guarded(selfAs<WGuideViewController>(), [this](ui::Control&) { dismiss(); }));
    view()->addSubview(m_enterButton);
}

void WGuideViewController::generateGuideView()
{
    LM_ASSERT_MAIN();
    // The pages use the view's bounds at this point, so each image view is one view in size and
    // sits i widths to the right.
    const ui::Size size = view()->bounds().size;
    for (size_t i = 0; i < m_images.size(); ++i) {
        auto page = std::make_shared<ui::ImageView>(ui::Rect{{double(i) * size.width, 0}, size});
        page->setImage(ui::Image::named(m_images[i]));
        page->setContentMode(ui::ContentMode::ScaleAspectFill);
        page->setClipsToBounds(true);
        m_guideView->addSubview(page);
    }
}

void WGuideViewController::viewDidLayoutSubviews()
{
    WViewController::viewDidLayoutSubviews();
    // Layout can come before viewDidLoad has built the scroll view.
    if (!m_guideView)
        return;
    m_guideView->setFrame(view()->bounds());
    // The content keeps its width and only takes the new height.
    m_guideView->setContentSize({m_guideView->contentSize().width, view()->bounds().height()});
}

void WGuideViewController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    LM_ASSERT_MAIN();
    const int pages = int(m_images.size());
    const double pageWidth = view()->bounds().width();
    // Without pages or a width there is no page to pick, and nothing to drag past.
    if (pages == 0 || pageWidth <= 0 || !m_guideView)
        return;
    const double x = m_guideView->contentOffset().x;
    // The page whose half the view's centre has crossed: on a 375-wide view, x = 200 gives
    // floor((200 + 187.5) / 375) = 1, clamped to 0..pages-1.
    const int page = std::clamp(int(std::floor((x + scrollView.bounds().width() / 2) / pageWidth)), 0, pages - 1);
    // Logging only on a change keeps each page view to a single report while the drag stays on
    // that page.
    if (page != m_pageControl->currentPage())
        setCurrentPage(page);

    const double sw = scrollView.bounds().width();
    // More than 5 points past the last page: with 3 pages 375 wide, an offset above 755 closes the
    // guide.
    if (scrollView.contentOffset().x + sw > sw * pages + 5) {
        // Scrolling goes on while the guide closes, and this guard stops a second report and a
        // second dismiss.
        if (!m_closing) {
            reportEvent("GuideNextClick");
            close();
        }
    }
}

void WGuideViewController::setCurrentPage(int page)
{
    m_pageControl->setCurrentPage(page);
    // The logged number starts at 1: page 0 logs "StartPage1".
    reportPageView("StartPage" + std::to_string(page + 1));
}

void WGuideViewController::close()
{
    m_closing = true;
    dismiss();
}
