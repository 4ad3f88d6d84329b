#include "app/kit/WScrollViewControllerSample.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Dispatch.h"

LM_REGISTER_CLASS(ui::ViewController, WScrollViewControllerSample);

void WScrollViewControllerSample::viewDidLoad()
{
    WScrollViewController::viewDidLoad();
    scrollView()->setContentSize({view()->bounds().width(), 700});
    prlmWrapper()->setHasMore(true);
}

void WScrollViewControllerSample::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper& wrapper)
{
    std::weak_ptr<WPRLMWrapper> weak = wrapper.shared_from_this();
    core::DispatchQueue::mainQueue().after(1, [weak] {
        if (auto w = weak.lock())
            w->didFinishRefreshing();
    });
}

void WScrollViewControllerSample::scrollView_didTriggerLoadMore(ui::ScrollView&, WPRLMWrapper& wrapper)
{
    std::weak_ptr<WPRLMWrapper> weak = wrapper.shared_from_this();
    core::DispatchQueue::mainQueue().after(1, [weak] {
        if (auto w = weak.lock())
            w->didFinishLoadMore();
    });
}
