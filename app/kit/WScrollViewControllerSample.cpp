/*
 * Registers a demo screen by class name. It sets 700 points of content, marks more as available,
 * and ends each refresh or load-more one second later on the main queue.
 */
#include "app/kit/WScrollViewControllerSample.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"

LM_REGISTER_CLASS(ui::ViewController, WScrollViewControllerSample);

void WScrollViewControllerSample::viewDidLoad()
{
    WScrollViewController::viewDidLoad();
    scrollView()->setContentSize({view()->bounds().width(), 700});
    prlmWrapper()->setHasMore(true);
}

void WScrollViewControllerSample::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper& wrapper)
{
    // The delayed block gets only a weak reference, so the pending finish call does not keep the
    // driver of a closed screen alive.
    std::weak_ptr<WPRLMWrapper> weak = wrapper.shared_from_this();
    core::DispatchQueue::mainQueue().after(1, core::guarded(weak, [](WPRLMWrapper& w) { w.didFinishRefreshing(); }));
}

void WScrollViewControllerSample::scrollView_didTriggerLoadMore(ui::ScrollView&, WPRLMWrapper& wrapper)
{
    std::weak_ptr<WPRLMWrapper> weak = wrapper.shared_from_this();
    core::DispatchQueue::mainQueue().after(1, core::guarded(weak, [](WPRLMWrapper& w) { w.didFinishLoadMore(); }));
}
