/*
 * Shows the course introduction. The row, not the cell, owns the web view and the empty-state
 * picture and label, so a page keeps loading while cells are reused. Whichever cell currently
 * shows the row adopts these views; the cell holds only weak pointers to them. The row is its own
 * web view delegate: it tells the screen when loading ends and sends tapped links to the route
 * opener.
 */
#include "app/Classes/Courses/LMCourseDetailIntroduceItem.h"

#include <algorithm>

#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseDetailIntroduceCell);

// The views are built once per row, so they live as long as the row and not as long as any one
// cell.
LMCourseDetailIntroduceItem::LMCourseDetailIntroduceItem()
{
    m_webView = std::make_shared<ui::WebView>();
    m_emptyView = std::make_shared<ui::ImageView>(ui::Image::named("image_nomessage"));
    m_emptyLabel = std::make_shared<WLabel>();
    m_emptyLabel->setText("暂无数据");
    m_emptyLabel->setFont(WSystemFont(14));
    m_emptyLabel->setTextColor(ui::Color::black());
    m_emptyLabel->setBackgroundColor(ui::Color::clear());
}

// The row sets itself as delegate only once, and only when there is first content to load.
// shared_from_this requires that the row is owned by a shared_ptr.
void LMCourseDetailIntroduceItem::becomeDelegate()
{
    if (!m_webView->delegate())
        m_webView->setDelegate(std::static_pointer_cast<LMCourseDetailIntroduceItem>(shared_from_this()));
}

// Example: setting "" while the stored value is "" changes nothing; setting "" over "a" shows the
// empty state but keeps "a" stored; setting "b" hides the empty state, stores "b" and returns
// true.
bool LMCourseDetailIntroduceItem::take(const std::string& text, std::string& stored)
{
    if (text == stored)
        return false;
    const bool empty = text.empty();
    m_emptyView->setHidden(!empty);
    m_emptyLabel->setHidden(!empty);
    if (empty)
        return false;
    stored = text;
    becomeDelegate();
    return true;
}

void LMCourseDetailIntroduceItem::setContentHTML(const std::string& html)
{
    if (!take(html, m_contentHTML))
        return;
    // The introduction's pictures are made for any width: none is drawn wider than the screen.
    m_webView->setFitsImagesToWidth(true);
    m_webView->loadHTMLString(html, "");
}

void LMCourseDetailIntroduceItem::setContentURL(const std::string& url)
{
    if (!take(url, m_contentURL))
        return;
    // Pictures are fitted to the width only when an HTML text has also been set.
    m_webView->setFitsImagesToWidth(!m_contentHTML.empty());
    m_webView->loadRequest(net::HttpRequest::get(url));
}

double LMCourseDetailIntroduceItem::heightForTableView(ui::TableView&)
{
    // Before the page loads, the content height is small, so the row is at least one screen tall;
    // as the page grows, the row grows with it.
    return std::max(m_webView->contentSize().height, ui::Screen::main().size().height);
}

bool LMCourseDetailIntroduceItem::webView_shouldStartLoadWithRequest(ui::WebView&, const net::HttpRequest& request,
                                                                     ui::WebViewNavigationType type)
{
    // Only loads the user starts by tapping a link are intercepted. The page itself, and anything
    // it loads, goes through.
    if (type != ui::WebViewNavigationType::LinkClicked)
        return true;
    // A link carries only its address: a route that wants an object gets none from it.
    URLAction::open(request.url);
    return false;
}

void LMCourseDetailIntroduceItem::webViewDidFinishLoad(ui::WebView&)
{
    core::NotificationCenter::defaultCenter().post("CourseWebLoadFinished");
}

void LMCourseDetailIntroduceItem::webView_didFailLoadWithError(ui::WebView&, const net::Error&)
{
    // The screen waits for this to end its loading indicator; a failed page ends loading too.
    core::NotificationCenter::defaultCenter().post("CourseWebLoadFinished");
}

// The views this cell showed are removed first, so a cell reused for a new row never keeps another
// row's page.
void LMCourseDetailIntroduceCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    takeOut();
    auto row = std::dynamic_pointer_cast<LMCourseDetailIntroduceItem>(item);
    if (!row)
        return;
    contentView()->addSubview(row->webView());
    contentView()->addSubview(row->emptyView());
    contentView()->addSubview(row->emptyLabel());
    m_webView = row->webView();
    m_emptyView = row->emptyView();
    m_emptyLabel = row->emptyLabel();
    setNeedsLayout();
}

void LMCourseDetailIntroduceCell::takeOut()
{
    // A view has only one superview. If another cell has since adopted the row's views, they are
    // left where they are rather than pulled out of that cell.
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{m_webView.lock(), m_emptyView.lock(), m_emptyLabel.lock()})
        if (v && v->superview().get() == contentView().get())
            v->removeFromSuperview();
}

void LMCourseDetailIntroduceCell::prepareForReuse()
{
    WTableViewCell::prepareForReuse();
    takeOut();
}

// The web view fills the cell. The empty picture sits centred 200 points from the top, and the
// label sits 5 points under it, or at 200 when the picture is gone.
void LMCourseDetailIntroduceCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    if (auto web = m_webView.lock())
        web->setFrame(b);
    auto image = m_emptyView.lock();
    auto label = m_emptyLabel.lock();
    if (image) {
        Sizes::w_sizeToFit(*image);
        Sizes::setCenterX(*image, b.width() / 2);
        Sizes::setTop(*image, 200);
    }
    if (label) {
        Sizes::w_sizeToFit(*label);
        Sizes::setCenterX(*label, b.width() / 2);
        Sizes::setTop(*label, image ? Sizes::bottom(*image) + 5 : 200);
    }
}
