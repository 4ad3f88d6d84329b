/*
 * Keeps an ordered stack of child screens and shows the last one's view under one shared bar.
 * Every stack edit builds a new vector and goes through changeStack. changeStack first puts back
 * any drag and finishes any running transition, then adds and removes children, and either swaps
 * the views at once or animates them and ends in settle. The bar's frame comes from layoutContent
 * unless a bar animation or a drag is placing it. setNavigationBarHidden slides the bar sideways
 * instead when it is called during an animated push or pop. The edge pan feeds handlePan, which
 * records the drag's start, moves both views and the bar on every change, and hands over to
 * endDrag to pop or put back.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Transition.h"

namespace ui {

namespace {
// How far the screen underneath lags behind, as a share of the width.
constexpr double kParallax = 0.3;

// While an animated push (+1) or pop (-1) asks its screens to appear, a bar that comes or goes
// moves with them sideways rather than sliding from above the screen.
int& stackChangeDirection()
{
    // Zero outside a stack change; changeStack sets it only around the begin-appearance calls and
    // then restores the value it found, so a nested change sees its own direction.
    static int direction = 0;
    return direction;
}
// Used for showing or hiding the bar when no push or pop direction is set.
constexpr core::Seconds kBarDuration = 0.2;
// Length of the animation that carries a released drag from where the finger left it to its end.
constexpr core::Seconds kDragFinishDuration = 0.25;
// A rightward velocity above this completes a drag at any progress above zero, in the units
// velocityInView reports.
constexpr double kFlickVelocity = 500;

// Linear search by pointer identity, not by value.
bool contains(const std::vector<std::shared_ptr<ViewController>>& list, const std::shared_ptr<ViewController>& c)
{
    return std::find(list.begin(), list.end(), c) != list.end();
}
} // namespace

void NavigationController::initWithRootViewController(std::shared_ptr<ViewController> root)
{
    LM_ASSERT_MAIN();
    // A null root leaves the stack empty.
    if (root)
        setViewControllers({std::move(root)}, false);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    LM_ASSERT_MAIN();
    return m_stack.empty() ? nullptr : m_stack.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    LM_ASSERT_MAIN();
    if (auto presented = presentedViewController())
        return presented;
    return topViewController();
}

const std::shared_ptr<NavigationBar>& NavigationController::navigationBar()
{
    LM_ASSERT_MAIN();
    // Created on first use, so the bar exists before the view loads; until then its width is taken
    // from the screen, and the flexible width lets it track later resizes.
    if (!m_bar) {
        m_bar = std::make_shared<NavigationBar>(barFrame(false));
        m_bar->setAutoresizingMask(Autoresizing::FlexibleWidth);
        m_bar->setDelegate(selfAs<NavigationController>());
    }
    return m_bar;
}

const std::shared_ptr<PanGestureRecognizer>& NavigationController::interactivePopGestureRecognizer()
{
    LM_ASSERT_MAIN();
    if (!m_popGesture) {
        auto weak = weakSelf<NavigationController>();
        // The handler is wrapped with a weak reference rather than a strong one, so the recognizer
        // does not keep the controller alive.
        m_popGesture = std::make_shared<PanGestureRecognizer>(core::guarded(weak, [this](GestureRecognizer& g) {
            handlePan(static_cast<PanGestureRecognizer&>(g));
        }));
        m_popGesture->setDelegate(weak);
    }
    return m_popGesture;
}

bool NavigationController::isTransitioning() const
{
    LM_ASSERT_MAIN();
    // A drag counts from its Began state until endDrag clears m_dragFrom, even when no Transition
    // exists yet.
    return (m_transition && !m_transition->isFinished()) || m_dragFrom;
}

void NavigationController::loadView()
{
    auto weak = weakSelf<NavigationController>();
    // The root view calls layoutContent each time it lays out.
    setView(makeLayoutView(core::guarded(weak, [this] { layoutContent(); })));
    auto v = viewIfLoaded();
    navigationBar()->setDelegate(weak);
    // Uses the current hidden state, so a bar hidden before the view loaded starts above the top
    // edge.
    m_bar->setFrame(barFrame(m_barHidden));
    m_bar->setHidden(m_barHidden);
    v->addSubview(m_bar);
    v->addGestureRecognizer(interactivePopGestureRecognizer());
    if (auto top = topViewController()) {
        auto tv = top->view();
        tv->setFrame(contentFrame());
        // Kept below the bar so the bar draws over content that reaches under it.
        v->insertSubviewBelow(tv, m_bar.get());
    }
    updateBar();
}

Rect NavigationController::barFrame(bool hidden) const
{
    const double width = isViewLoaded() ? viewIfLoaded()->bounds().width() : Screen::main().size().width;
    const double height = Screen::main().statusBarFrame().height() + NavigationBar::kContentHeight;
    // Hidden moves the bar up by its full height so its bottom sits at 0; with a 20 status bar and
    // a 44 content height, hidden gives y = -64.
    return {0, hidden ? -height : 0, width, height};
}

Rect NavigationController::contentFrame() const
{
    return contentFrameFor(topViewController());
}

Rect NavigationController::contentFrameFor(const std::shared_ptr<ViewController>& screen) const
{
    const Rect b = isViewLoaded() ? viewIfLoaded()->bounds() : Screen::main().bounds();
    const bool underBar = !screen || (screen->edgesForExtendedLayout() & RectEdge::Top);
    // With the bar shown and a screen that does not extend under the top edge, a 64-high bar and
    // 800-high bounds give y = 64 and height 736; a hidden bar or a screen under the bar gives y =
    // 0.
    const double y = m_barHidden || underBar ? 0 : barFrame(false).maxY();
    return {0, y, b.width(), b.height() - y};
}

void NavigationController::layoutContent()
{
    // The bar is not snapped to its resting frame while a bar animation runs or a drag places it,
    // which would cut those motions short.
    if ((!m_barTransition || m_barTransition->isFinished()) && !m_barFollowsDrag) {
        m_bar->setFrame(barFrame(m_barHidden));
        m_bar->setHidden(m_barHidden);
    }
    auto top = topViewController();
    // During a push, pop or drag, the top view's frame belongs to the animation.
    if (top && top->isViewLoaded() && !isTransitioning())
        top->viewIfLoaded()->setFrame(contentFrame());
}

void NavigationController::updateBar()
{
    if (!m_bar)
        return;
    std::vector<std::shared_ptr<NavigationItem>> items;
    // One item per screen, root first; the last item is the one the bar shows as current.
    for (auto& c : m_stack)
        items.push_back(c->navigationItem());
    m_bar->setItems(std::move(items));
}

void NavigationController::tellWillShow(const std::shared_ptr<ViewController>& shown, bool animated)
{
    // Nothing is sent when the delegate is gone or there is no screen to name.
    if (auto d = delegate(); d && shown)
        d->navigationController_willShowViewController(*this, *shown, animated);
}

void NavigationController::tellDidShow(const std::shared_ptr<ViewController>& shown, bool animated)
{
    if (auto d = delegate(); d && shown)
        d->navigationController_didShowViewController(*this, *shown, animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const
{
    auto top = topViewController();
    // Only the top screen counts, and only when its view is actually inside this controller's
    // view.
    if (top && top->isViewLoaded() && isViewLoaded() && top->viewIfLoaded()->isDescendantOf(viewIfLoaded().get()))
        return {top};
    return {};
}

void NavigationController::appearanceTransitionBegan(bool appearing, bool animated)
{
    if (appearing)
        tellWillShow(topViewController(), animated);
}

void NavigationController::appearanceTransitionEnded(bool appeared)
{
    // didShow on the controller's own appearance always reports animated as false.
    if (appeared)
        tellDidShow(topViewController(), false);
}

// Changing the stack

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated)
{
    LM_ASSERT_MAIN();
    changeStack(std::move(controllers), animated);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    LM_ASSERT_MAIN();
    // Null and duplicate pushes do nothing.
    if (!controller || contains(m_stack, controller))
        return;
    auto stack = m_stack;
    stack.push_back(std::move(controller));
    changeStack(std::move(stack), animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    LM_ASSERT_MAIN();
    // The root is never popped.
    if (m_stack.size() < 2)
        return nullptr;
    auto popped = m_stack.back();
    changeStack({m_stack.begin(), m_stack.end() - 1}, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                                     bool animated)
{
    LM_ASSERT_MAIN();
    auto it = std::find(m_stack.begin(), m_stack.end(), controller);
    // Nothing pops when the controller is absent or already on top.
    if (it == m_stack.end() || it + 1 == m_stack.end())
        return {};
    // Stack A B C D popped to B returns {C, D} and leaves {A, B}.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, m_stack.end());
    changeStack({m_stack.begin(), it + 1}, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    LM_ASSERT_MAIN();
    // A stack holding only the root also returns empty, because the root is already on top.
    if (m_stack.empty())
        return {};
    return popToViewController(m_stack.front(), animated);
}

void NavigationController::changeStack(std::vector<std::shared_ptr<ViewController>> stack, bool animated)
{
    // Holds a strong reference so callbacks made below cannot destroy the controller while this
    // method runs.
    auto keep = selfAs<NavigationController>();
    // A drag under way is put back, not completed, and any running push or pop is finished, so the
    // new change starts from settled frames.
    if (m_dragFrom)
        endDrag(false);
    finishTransition(m_transition);
    std::erase(stack, nullptr);
    // A controller appears once, at its last place.
    for (size_t i = stack.size(); i-- > 0;)
        if (std::find(stack.begin(), stack.begin() + long(i), stack[i]) != stack.begin() + long(i))
            stack.erase(stack.begin() + long(i));

    // Copy of the old stack, used to diff against the new one by pointer identity.
    const auto old = m_stack;
    auto from = topViewController();
    auto to = stack.empty() ? nullptr : stack.back();
    std::vector<std::shared_ptr<ViewController>> added, removed;
    for (auto& c : stack)
        if (!contains(old, c))
            added.push_back(c);
    for (auto& c : old)
        if (!contains(stack, c))
            removed.push_back(c);
    // New children are attached before any appearance call; removed ones are told they are leaving
    // now, but are detached only in settle.
    for (auto& c : added)
        addChildViewController(c);
    for (auto& c : removed)
        tellMoving(*c, nullptr);
    m_stack = std::move(stack);
    updateBar();

    // Without a loaded view, a changed top or a fully appeared controller, the change is instant;
    // settle then gets null ends, so no appearance end calls and no didShow are made.
    if (!isViewLoaded() || from == to || appearState() != AppearState::Appeared) {
        // Off screen the views swap without appearance calls.
        if (isViewLoaded() && from != to) {
            if (from && from->isViewLoaded())
                from->viewIfLoaded()->removeFromSuperview();
            if (to) {
                auto tv = to->view();
                tv->setFrame(contentFrame());
                viewIfLoaded()->insertSubviewBelow(tv, m_bar.get());
            }
        }
        settle(nullptr, nullptr, removed, added, false);
        return;
    }

    // Animation needs a screen at both ends; emptying or filling an empty stack is instant but
    // still makes appearance calls.
    animated = animated && from && to;
    // A push means the new top was not in the old stack: [A,B] to [A,B,C] is a push, [A,B,C] to
    // [A] is a pop, and so is any change whose new top was already present.
    const bool push = to && !contains(old, to);
    auto fv = from ? from->view() : nullptr;
    auto tv = to ? to->view() : nullptr;
    {
        // While the screens are asked to appear, a bar change they make can read this direction
        // and slide sideways with them.
        const int outer = std::exchange(stackChangeDirection(), animated ? (push ? 1 : -1) : 0);
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
        tellWillShow(to, animated);
        stackChangeDirection() = outer;
    }
    // The content frame as the arriving screen wants the bar.
    const Rect cf = contentFrame();
    // Taken after the willAppear calls, so it reflects the bar as the arriving screen left it.
    const double w = cf.width();
    if (tv) {
        // A push puts the arriving view above the leaving one so it slides over it; a pop puts it
        // below so the leaving one slides off and uncovers it.
        if (fv && push)
            viewIfLoaded()->insertSubviewAbove(tv, fv.get());
        else if (fv)
            viewIfLoaded()->insertSubviewBelow(tv, fv.get());
        else
            viewIfLoaded()->insertSubviewBelow(tv, m_bar.get());
        // With w = 400, a push starts the arriving view at x = 400 and a pop at x = -120; without
        // animation it is placed directly.
        View::performWithoutAnimation([&] { tv->setFrame(animated ? cf.offsetBy(push ? w : -w * kParallax, 0) : cf); });
    }
    // The leaving screen only slides: it keeps the place it had under its own bar, even when the
    // arriving screen lies under a bar that the leaving one hid.
    const Rect leaving = fv ? fv->frame() : Rect{};
    std::weak_ptr<NavigationController> weak = keep;
    // The leaving view moves left by 30% of the width on a push and right by a full width on a
    // pop; the completion settles the change.
    m_transition = Transition::start(
        animated, Transition::kDuration,
        [=] {
            if (tv)
                tv->setFrame(cf);
            if (fv)
                fv->setFrame(leaving.offsetBy(push ? -w * kParallax : w, 0));
        },
        core::guarded(weak, [this, from, to, removed, added, animated] { settle(from, to, removed, added, animated); }));
}

void NavigationController::settle(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                                  const std::vector<std::shared_ptr<ViewController>>& removed,
                                  const std::vector<std::shared_ptr<ViewController>>& added, bool animated)
{
    auto keep = selfAs<NavigationController>();
    // The old top's view leaves only if that screen is no longer on top, and its frame is reset
    // without animation so it does not come back offset.
    if (from && from != topViewController() && from->isViewLoaded()) {
        auto fv = from->viewIfLoaded();
        fv->removeFromSuperview();
        View::performWithoutAnimation([&] { fv->setFrame(contentFrame()); });
    }
    if (from)
        from->endAppearanceTransition();
    if (to)
        to->endAppearanceTransition();
    // Child removals and additions are completed only after the appearance calls have ended.
    for (auto& c : removed)
        c->removeFromParentViewController();
    for (auto& c : added)
        c->didMoveToParentViewController(this);
    if (to)
        tellDidShow(to, animated);
    // A layout pass is asked for so layoutContent places the bar and the top view now that no
    // animation holds them.
    if (isViewLoaded())
        viewIfLoaded()->setNeedsLayout();
}

// The bar

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    LM_ASSERT_MAIN();
    // Repeating the current state does nothing.
    if (hidden == m_barHidden)
        return;
    m_barHidden = hidden;
    // Before load only the flag changes; loadView places the bar from it.
    if (!isViewLoaded())
        return;
    // A running bar animation is finished first, so its completion sees the new state and skips.
    finishTransition(m_barTransition);
    // Dragged back: the drag places the bar with the screen that has it.
    if (m_dragFrom)
        return;
    // A released drag still animating keeps m_barFollowsDrag set; finishing it runs restoreBar
    // before the new bar animation starts.
    if (m_barFollowsDrag)
        finishTransition(m_transition);
    auto bar = m_bar;
    // Visible for the whole animation even when hiding; the completion hides it.
    bar->setHidden(false);
    auto top = topViewController();
    // The top view is resized with the bar only when no push, pop or drag moves it.
    auto tv = top && top->isViewLoaded() && !isTransitioning() ? top->viewIfLoaded() : nullptr;
    const Rect barTarget = barFrame(hidden);
    const Rect content = contentFrame();
    auto weak = weakSelf<NavigationController>();
    if (const int direction = stackChangeDirection(); animated && direction != 0) {
        // In place from the first frame, coming in with the arriving screen or leaving with the
        // other one.
        const double w = barTarget.width();
        const Rect shown = barFrame(false);
        if (!hidden)
            View::performWithoutAnimation([&] { bar->setFrame(shown.offsetBy(direction > 0 ? w : -w * kParallax, 0)); });
        m_barTransition = Transition::start(
            true, Transition::kDuration, [=] { bar->setFrame(hidden ? shown.offsetBy(direction > 0 ? -w * kParallax : w, 0) : shown); },
            core::guarded(weak, [this, hidden] {
                // A later call that changed the state again owns the bar, so this completion does
                // nothing.
                if (m_barHidden != hidden)
                    return;
                m_bar->setHidden(hidden);
                // Back at its resting frame without animation: above the top edge when hidden.
                View::performWithoutAnimation([&] { m_bar->setFrame(barFrame(hidden)); });
            }));
        return;
    }
    // The vertical path: the bar slides to its target while the top view grows or shrinks to the
    // matching content frame.
    m_barTransition = Transition::start(
        animated, kBarDuration,
        [=] {
            bar->setFrame(barTarget);
            if (tv)
                tv->setFrame(content);
        },
        core::guarded(weak, [this, hidden] {
            if (m_barHidden == hidden)
                m_bar->setHidden(hidden);
        }));
}

bool NavigationController::navigationBar_shouldPopItem(NavigationBar&, NavigationItem&)
{
    LM_ASSERT_MAIN();
    popViewControllerAnimated(true);
    // Returning false leaves the bar's items alone; the pop itself resets them through updateBar.
    return false;
}

// Dragging back

bool NavigationController::gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch)
{
    LM_ASSERT_MAIN();
    if (&recognizer != m_popGesture.get())
        return true;
    // Only the edge pan is filtered: it needs a screen to pop, no running transition, and a touch
    // within kEdgeWidth of the left edge.
    return m_stack.size() > 1 && !isTransitioning() && touch.locationInView(viewIfLoaded().get()).x <= kEdgeWidth;
}

bool NavigationController::gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
{
    LM_ASSERT_MAIN();
    if (&recognizer != m_popGesture.get())
        return true;
    const Point t = m_popGesture->translationInView(viewIfLoaded().get());
    // A translation of (10, 5) begins; (10, 12) and (-3, 0) do not.
    return t.x > 0 && std::abs(t.x) >= std::abs(t.y);
}

void NavigationController::handlePan(PanGestureRecognizer& pan)
{
    auto v = viewIfLoaded();
    if (!v)
        return;
    const double w = v->bounds().width();
    // Share of the width dragged, clamped to 0..1; max(1, w) guards a zero width, and w = 400 with
    // x = 100 gives 0.25.
    const double progress = std::clamp(pan.translationInView(v.get()).x / std::max(1.0, w), 0.0, 1.0);
    switch (pan.state()) {
    case GestureState::Began: {
        // Refusing here leaves m_dragFrom null, so the later states of this gesture do nothing.
        if (m_stack.size() < 2 || isTransitioning() || appearState() != AppearState::Appeared)
            return;
        m_dragFrom = m_stack.back();
        m_dragTo = m_stack[m_stack.size() - 2];
        // Taken before the screen below is asked to appear: it may show or hide the bar.
        m_dragFromFrame = m_dragFrom->view()->frame();
        m_dragBarHidden = m_barHidden;
        auto tv = m_dragTo->view();
        // Appearance begins before any view moves, in the same order as an animated pop.
        m_dragFrom->beginAppearanceTransition(false, true);
        m_dragTo->beginAppearanceTransition(true, true);
        tellWillShow(m_dragTo, true);
        // The screen below goes under the dragged one so it is uncovered as the finger moves.
        v->insertSubviewBelow(tv, m_dragFrom->view().get());
        arrangeDragBar();
        // Falls through so the first frame is placed at once.
        [[fallthrough]];
    }
    case GestureState::Changed:
        if (!m_dragFrom)
            return;
        // The leaving screen keeps the place it had under its own bar; the one below lies where
        // the bar it asked for leaves it.
        View::performWithoutAnimation([&] {
            // With w = 400 and progress 0.25, the leaving view shifts 100 right and the one below
            // sits at -0.3 × 400 × 0.75 = -90.
            m_dragFrom->view()->setFrame(m_dragFromFrame.offsetBy(w * progress, 0));
            m_dragTo->view()->setFrame(contentFrameFor(m_dragTo).offsetBy(-w * kParallax * (1 - progress), 0));
            placeDragBar(progress);
        });
        return;
    case GestureState::Ended:
    case GestureState::Cancelled: {
        if (!m_dragFrom)
            return;
        const double vx = pan.velocityInView(v.get()).x;
        // A non-finite velocity never counts as a flick.
        const bool flicked = std::isfinite(vx) && vx > kFlickVelocity;
        // Cancelled always puts back; Ended completes past a third, or on any progress with a
        // flick. With w = 300, a slow release at x = 120 (0.4) completes, one at x = 60 puts back.
        endDrag(pan.state() == GestureState::Ended && (progress > 1.0 / 3 || (flicked && progress > 0)));
        return;
    }
    default:
        return;
    }
}

void NavigationController::endDrag(bool complete)
{
    auto keep = selfAs<NavigationController>();
    auto from = m_dragFrom, to = m_dragTo;
    // Requires a loaded view and a drag under way, as handlePan and changeStack ensure.
    const double w = viewIfLoaded()->bounds().width();
    const Rect fromFrame = m_dragFromFrame;
    auto fv = from->view(), tv = to->view();
    std::weak_ptr<NavigationController> weak = keep;
    if (complete) {
        // Cleared before the leaving screen is told, so the drag no longer counts as under way.
        m_dragFrom = m_dragTo = nullptr;
        tellMoving(*from, nullptr);
        // What the leaving screen runs as it is told may spin the run loop and change the stack
        // itself (its own close falling due): that change stands, and no second screen goes.
        if (topViewController() != from) {
            restoreBar();
            return;
        }
        // Popped directly rather than through changeStack, so the animation continues from where
        // the finger left the views.
        m_stack.pop_back();
        // A bar leaving with its screen keeps that screen's item on its way out.
        if (m_dragBarHidden || !m_barHidden)
            updateBar();
        const Rect cf = contentFrame();
        // The leaving view slides a full width off, the arriving one moves to its content frame,
        // and the bar reaches its end place.
        m_transition = Transition::start(
            true, kDragFinishDuration,
            [=, this] {
                fv->setFrame(fromFrame.offsetBy(w, 0));
                tv->setFrame(cf);
                placeDragBar(1);
            },
            core::guarded(weak, [this, from, to] {
                restoreBar();
                // The bar is restored before settle, so it sits in its final place when didShow is
                // sent.
                settle(from, to, {from}, {}, true);
            }));
        return;
    }
    // Put back: the screens turn round on their way, and the bar goes back to how the screen
    // that stays had it. Still dragging, so a bar change leaves the screens' frames and the bar's
    // place to us.
    const bool arrivingBarHidden = m_barHidden;
    // Appearance is reversed: the dragged screen appears again and the one below disappears.
    from->beginAppearanceTransition(true, true);
    to->beginAppearanceTransition(false, true);
    // Must come before m_dragFrom is cleared, so the call only records the flag and leaves the
    // views and the bar to this animation.
    setNavigationBarHidden(m_dragBarHidden, true);
    m_dragFrom = m_dragTo = nullptr;
    // The frame the screen below had as top, under the bar state just restored.
    const Rect below = contentFrameFor(to);
    m_transition = Transition::start(
        true, kDragFinishDuration,
        [=, this] {
            fv->setFrame(fromFrame);
            tv->setFrame(below.offsetBy(-w * kParallax, 0));
            placeDragBar(0, arrivingBarHidden);
        },
        core::guarded(weak, [this, from, to, tv, below] {
            // The screen below leaves the view and gets its frame back without animation for its
            // next appearance.
            tv->removeFromSuperview();
            View::performWithoutAnimation([&] { tv->setFrame(below); });
            restoreBar();
            from->endAppearanceTransition();
            to->endAppearanceTransition();
        }));
}

void NavigationController::arrangeDragBar()
{
    // From here on layoutContent leaves the bar's frame to the drag.
    m_barFollowsDrag = true;
    finishTransition(m_barTransition);
    // The bar hides only when both screens hide it.
    m_bar->setHidden(m_dragBarHidden && m_barHidden);
    // Only the screen below has the bar: it shows that screen's item and comes in with it, under
    // the screen being dragged away.
    if (m_dragBarHidden && !m_barHidden) {
        std::vector<std::shared_ptr<NavigationItem>> items;
        for (size_t i = 0; i + 1 < m_stack.size(); ++i)
            items.push_back(m_stack[i]->navigationItem());
        m_bar->setItems(std::move(items));
        viewIfLoaded()->insertSubviewBelow(m_bar, m_dragFrom->view().get());
        m_barUnderDragged = true;
    }
}

void NavigationController::placeDragBar(double progress, std::optional<bool> arrivingBarHidden)
{
    const bool leavingHasBar = !m_dragBarHidden, arrivingHasBar = !arrivingBarHidden.value_or(m_barHidden);
    const double w = viewIfLoaded()->bounds().width();
    const Rect shown = barFrame(false);
    // With w = 400 and progress 0.5, a bar only on the leaving screen sits at x = 200 and one only
    // on the arriving screen at x = -60; when both or neither have it, it stays put.
    if (leavingHasBar && !arrivingHasBar)
        m_bar->setFrame(shown.offsetBy(w * progress, 0));
    else if (arrivingHasBar && !leavingHasBar)
        m_bar->setFrame(shown.offsetBy(-w * kParallax * (1 - progress), 0));
}

void NavigationController::restoreBar()
{
    // Does nothing unless a drag had taken the bar, and clears that flag.
    if (!std::exchange(m_barFollowsDrag, false))
        return;
    updateBar();
    m_bar->setHidden(m_barHidden);
    View::performWithoutAnimation([&] { m_bar->setFrame(barFrame(m_barHidden)); });
    auto top = topViewController();
    // The bar goes back above the top view only if it was put under the dragged screen and the top
    // view is a direct child of this view.
    if (std::exchange(m_barUnderDragged, false) && top && top->isViewLoaded() && top->viewIfLoaded()->superview() == viewIfLoaded())
        viewIfLoaded()->insertSubviewAbove(m_bar, top->viewIfLoaded().get());
}

} // namespace ui
