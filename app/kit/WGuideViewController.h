#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/WViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"

// A paged guide: the bundle images named by the query's "guideImages" side by side, page dots,
// and an enter button over every page. Each page that becomes current logs the page view
// "StartPage<n>" (from 1); dragging more than 5 points past the last page logs "GuideNextClick"
// and closes the guide, once. No bar, no drag-back. Main thread only.
class WGuideViewController : public WViewController, public ui::ScrollViewDelegate {
public:
    bool hasPZNavigationBar() const override { return false; }
    bool hideNavigationBar() const override { return true; }
    bool enableDragBack() const override { return false; }

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;

    const std::vector<std::string>& images() const { return m_images; }
    void setImages(std::vector<std::string> images) { m_images = std::move(images); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void generateGuideView();
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

private:
    void setCurrentPage(int page);
    void close();

    std::shared_ptr<ui::ScrollView> m_guideView;
    std::shared_ptr<ui::PageControl> m_pageControl;
    std::vector<std::string> m_images;
    std::shared_ptr<ui::Button> m_enterButton;
    bool m_closing = false;
};
