#pragma once

#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WebView.h"

// The course introduction: an HTML text or a page by address in a web view, or a "暂无数据"
// picture for an empty one. An HTML text's pictures are fitted to the screen's width. The row owns its web view so the page survives cell reuse. Each
// time its page ends loading, finished or failed, it posts "CourseWebLoadFinished". A tapped
// link is not followed in place: it opens as a route.
class LMCourseDetailIntroduceItem : public WTableViewCellItem, public ui::WebViewDelegate {
public:
    LMCourseDetailIntroduceItem();

    const std::string& contentHTML() const { return m_contentHTML; }
    void setContentHTML(const std::string& html);
    const std::string& contentURL() const { return m_contentURL; }
    void setContentURL(const std::string& url);

    const std::shared_ptr<ui::WebView>& webView() const { return m_webView; }
    const std::shared_ptr<ui::ImageView>& emptyView() const { return m_emptyView; }
    const std::shared_ptr<WLabel>& emptyLabel() const { return m_emptyLabel; }

    std::string cellClass() const override { return "LMCourseDetailIntroduceCell"; }
    // The page's height, at least the screen's.
    double heightForTableView(ui::TableView&) override;

    bool webView_shouldStartLoadWithRequest(ui::WebView&, const net::HttpRequest& request, ui::WebViewNavigationType type) override;
    void webViewDidFinishLoad(ui::WebView&) override;
    void webView_didFailLoadWithError(ui::WebView&, const net::Error&) override;

private:
    // Shows the empty state for an empty text; false when there is nothing new to load.
    bool take(const std::string& text, std::string& stored);
    void becomeDelegate();

    std::string m_contentHTML;
    std::string m_contentURL;
    std::shared_ptr<ui::WebView> m_webView;
    std::shared_ptr<ui::ImageView> m_emptyView;
    std::shared_ptr<WLabel> m_emptyLabel;
};

class LMCourseDetailIntroduceCell : public WTableViewCell {
public:
    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void takeOut();

    std::weak_ptr<ui::WebView> m_webView;
    std::weak_ptr<ui::ImageView> m_emptyView;
    std::weak_ptr<WLabel> m_emptyLabel;
};
