/*
 * Implements a view tree in which each view stores its geometry as a center, bounds and a
 * transform. Frame, coordinate conversion and hit testing are derived from the chain of
 * toSuperview transforms up to the root. Property setters first pass the old and new values to
 * animateChange, then store the new value. They tell DisplayGeneration about a change only while
 * the view shows in a window. A superview owns its subviews through shared pointers, while each
 * child keeps raw pointers back to its superview and window. attach, moveToWindow,
 * removeFromSuperview and the destructor keep those raw pointers in step. Layout runs top-down
 * through layoutSubtree, and frame observers hear only about net frame changes.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/DisplayGeneration.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"

namespace ui {

View::View(const Rect& frame) : m_layer(std::make_shared<Layer>())
{
    LM_ASSERT_MAIN();
    // The layer keeps a raw back pointer to this view, which the destructor clears.
    m_layer->m_view = this;
    m_center = frame.center();
    // Bounds always start at origin zero. For example, the frame {10,20,100,40} gives the center
    // (60,40) and the bounds {0,0,100,40}.
    m_bounds = {0, 0, frame.width(), frame.height()};
}

View::~View()
{
    m_layer->m_view = nullptr;
    // The subviews outlive their tree only if someone else holds them; they are then roots.
    std::vector<View*> stack;
    for (auto& s : m_subviews) {
        s->m_superview = nullptr;
        stack.push_back(s.get());
    }
    // Every descendant loses its raw window pointer, not only the direct children. The walk uses
    // an explicit stack rather than recursion.
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        v->m_window = nullptr;
        for (auto& s : v->m_subviews)
            stack.push_back(s.get());
    }
}

std::shared_ptr<View> View::selfPtr() const
{
    // Yields null when no shared_ptr owns this view, because the weak_from_this lock then fails.
    return std::static_pointer_cast<View>(std::const_pointer_cast<Responder>(weak_from_this().lock()));
}

// Geometry

AffineTransform View::toSuperview() const
{
    // bc is the center of the bounds in the view's own coordinates. With bounds {0,0,100,40} and
    // center (60,40), bc is (50,20), so the point (0,0) maps to (10,20) in the superview.
    const Point bc{m_bounds.x() + m_bounds.width() / 2, m_bounds.y() + m_bounds.height() / 2};
    if (m_transform.isIdentity())
        return AffineTransform::translation(m_center.x - bc.x, m_center.y - bc.y);
    // With a transform, the bounds center is first moved to the origin, then the transform is
    // applied, then the result is moved to the center.
    return AffineTransform::translation(-bc.x, -bc.y).concat(m_transform).concat(AffineTransform::translation(m_center.x, m_center.y));
}

AffineTransform View::toRoot() const
{
    AffineTransform m;
    // Composes this view's step first, then each ancestor's. The topmost view adds no step, so
    // root coordinates are that view's own bounds coordinates.
    for (const View* v = this; v->m_superview; v = v->m_superview)
        m = m.concat(v->toSuperview());
    return m;
}

Rect View::frame() const
{
    LM_ASSERT_MAIN();
    if (m_transform.isIdentity())
        return {m_center.x - m_bounds.width() / 2, m_center.y - m_bounds.height() / 2, m_bounds.width(), m_bounds.height()};
    // With a transform, the frame is the bounds carried through toSuperview, not center minus half
    // size.
    return toSuperview().apply(m_bounds);
}

void View::setFrame(const Rect& frame)
{
    LM_ASSERT_MAIN();
    const Rect before = this->frame();
    // Only the outermost setFrame notifies. The flag mutes frameDidChange inside setCenter and
    // setBounds, so a move plus a resize sends one notification. That notification is sent only if
    // the frame differs from before.
    const bool outer = !std::exchange(m_settingFrame, true);
    setCenter(frame.center());
    // Keeps the bounds origin (the scroll offset) and replaces only the size.
    setBounds({m_bounds.origin, frame.size});
    if (!outer)
        return;
    m_settingFrame = false;
    if (!(this->frame() == before))
        frameDidChange();
}

core::Subscription View::observeFrameChanges(std::function<void()> changed)
{
    LM_ASSERT_MAIN();
    if (!m_frameObservers)
        m_frameObservers = std::make_shared<FrameObservers>();
    // Ids only increase, so the id of an ended subscription never matches a later observer.
    const uint64_t id = m_frameObservers->nextId++;
    m_frameObservers->list.emplace_back(id, std::move(changed));
    // The subscription captures the observer list only weakly, so it does not keep the list alive.
    return core::Subscription(core::guarded(std::weak_ptr(m_frameObservers), [id](FrameObservers& observers) {
        std::erase_if(observers.list, [id](const auto& entry) { return entry.first == id; });
    }));
}

void View::frameDidChange()
{
    if (m_settingFrame || !m_frameObservers)
        return;
    // Observers may end theirs (or drop this view) while being told.
    auto observers = m_frameObservers;
    // The shared pointer copy keeps the list alive even if the view dies mid-loop. The snapshot of
    // ids means observers added during notification are not called this round.
    const auto ids = [&] {
        std::vector<uint64_t> v;
        for (const auto& entry : observers->list)
            v.push_back(entry.first);
        return v;
    }();
    for (uint64_t id : ids) {
        auto it = std::find_if(observers->list.begin(), observers->list.end(), [id](const auto& entry) { return entry.first == id; });
        // An observer removed by an earlier callback is skipped here.
        if (it == observers->list.end())
            continue;
        // The function is copied so it stays valid if its own entry is erased while it runs.
        auto changed = it->second;
        if (changed)
            changed();
    }
}

void View::setBounds(const Rect& bounds)
{
    LM_ASSERT_MAIN();
    // Equal bounds record no animation and mark neither display nor layout.
    if (bounds == m_bounds)
        return;
    const Size oldSize = m_bounds.size;
    animateChange(AnimatedProperty::Bounds, m_bounds, bounds);
    m_bounds = bounds;
    // A clipping view scrolled (same size) moves only what it shows inside its own rectangle.
    if (oldSize == bounds.size && clipsToBounds())
        DisplayGeneration::changedWithin(*this);
    else
        changedOnScreen();
    // Only a size change resizes subviews by their masks against oldSize, relayouts, redraws
    // Redraw content and notifies frame observers. An origin-only change (a scroll) leaves all of
    // these alone.
    if (!(oldSize == bounds.size)) {
        resizeSubviews(oldSize);
        setNeedsLayout();
        if (m_contentMode == ContentMode::Redraw)
            setNeedsDisplay();
        frameDidChange();
    }
}

void View::setCenter(Point center)
{
    LM_ASSERT_MAIN();
    if (center == m_center)
        return;
    animateChange(AnimatedProperty::Center, m_center, center);
    m_center = center;
    changedOnScreen();
    frameDidChange();
}

void View::setTransform(const AffineTransform& t)
{
    LM_ASSERT_MAIN();
    if (t == m_transform)
        return;
    animateChange(AnimatedProperty::Transform, m_transform, t);
    m_transform = t;
    changedOnScreen();
    frameDidChange();
}

void View::setAlpha(double alpha)
{
    LM_ASSERT_MAIN();
    // Clamping comes first, so setting 1.5 when alpha is already 1.0 does nothing.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alpha)
        return;
    animateChange(AnimatedProperty::Alpha, m_alpha, alpha);
    m_alpha = alpha;
    changedOnScreen();
}

void View::setHidden(bool hidden)
{
    LM_ASSERT_MAIN();
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    // Shown or taken away, where what holds it shows.
    if (m_window && (!m_superview || m_superview->showsInWindow()))
        DisplayGeneration::changed();
    // Hiding forces any first responder inside this subtree to resign.
    if (hidden)
        endEditing(true);
}

void View::setBackgroundColor(const Color& color)
{
    LM_ASSERT_MAIN();
    if (color == m_layer->backgroundColor())
        return;
    // The old colour is read from the layer before it is replaced.
    animateChange(AnimatedProperty::BackgroundColor, m_layer->backgroundColor(), color);
    m_layer->setBackgroundColor(color);
    changedOnScreen();
}

void View::resizeSubviews(Size oldSize)
{
    if (!m_autoresizesSubviews)
        return;
    // Each axis shares the change among its flexible parts in proportion to their sizes.
    auto axis = [](double pos, double len, double oldParent, double newParent, bool flexLo, bool flexLen, bool flexHi,
                   double& outPos, double& outLen) {
        outPos = pos, outLen = len;
        const int count = int(flexLo) + int(flexLen) + int(flexHi);
        const double delta = newParent - oldParent;
        if (count == 0 || delta == 0)
            return;
        // hi is the old space between the child's far edge and the parent's far edge.
        const double hi = oldParent - pos - len;
        const double total = (flexLo ? pos : 0) + (flexLen ? len : 0) + (flexHi ? hi : 0);
        // Each flexible part takes a share of the change in proportion to its old size, or an
        // equal share when they are all zero. Example: width goes from 300 to 400, the child has
        // x=50 and w=100, and both margins are flexible. Then hi=150 and total=200, so x grows by
        // 100·50/200 = 25 to 75. The right margin takes the rest.
        auto share = [&](double part) { return total > 0 ? delta * part / total : delta / count; };
        if (flexLo)
            outPos += share(pos);
        if (flexLen)
            outLen = std::max(0.0, len + share(len));
    };
    using namespace Autoresizing;
    // The loop runs over a copy, because setFrame can run callbacks that change the subview list.
    for (auto& sub : std::vector<std::shared_ptr<View>>(m_subviews)) {
        const unsigned m = sub->m_autoresizingMask;
        if (m == None)
            continue;
        const Rect f = sub->frame();
        double x, w, y, h;
        axis(f.x(), f.width(), oldSize.width, m_bounds.width(), m & FlexibleLeftMargin, m & FlexibleWidth,
             m & FlexibleRightMargin, x, w);
        axis(f.y(), f.height(), oldSize.height, m_bounds.height(), m & FlexibleTopMargin, m & FlexibleHeight,
             m & FlexibleBottomMargin, y, h);
        sub->setFrame({x, y, w, h});
    }
}

// Hierarchy

std::shared_ptr<View> View::superview() const
{
    LM_ASSERT_MAIN();
    return m_superview ? m_superview->selfPtr() : nullptr;
}

std::shared_ptr<Window> View::window() const
{
    LM_ASSERT_MAIN();
    return m_window ? std::static_pointer_cast<Window>(m_window->selfPtr()) : nullptr;
}

void View::attach(const std::shared_ptr<View>& view, size_t index)
{
    LM_ASSERT_MAIN();
    // Refuses null, this view itself, and any ancestor of this view, since adding an ancestor
    // would make a cycle.
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    // keep holds the view in case the caller's reference is an element of the list erased below.
    auto keep = view;
    DisplayGeneration::changed();
    // Reordering inside the same parent sends no move callbacks. The index is adjusted after the
    // erase: moving A in [A,B,C] to index 3 erases at 0, uses index 2, and gives [B,C,A].
    if (view->m_superview == this) {
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        const size_t old = size_t(it - m_subviews.begin());
        m_subviews.erase(it);
        if (index > old)
            --index;
        m_subviews.insert(m_subviews.begin() + long(std::min(index, m_subviews.size())), view);
        return;
    }
    // The effective tint is captured before the move, so tintChanged runs only when the inherited
    // colour really changes.
    const Color oldTint = view->tintColor();
    view->willMoveToSuperview(this);
    // The view leaves its old parent without endEditing or a move to a null window. moveToWindow
    // then carries it straight to the new window.
    if (View* old = view->m_superview) {
        old->willRemoveSubview(view.get());
        std::erase(old->m_subviews, view);
        view->m_superview = nullptr;
    }
    m_subviews.insert(m_subviews.begin() + long(std::min(index, m_subviews.size())), view);
    view->m_superview = this;
    view->moveToWindow(m_window);
    view->didMoveToSuperview();
    if (view->tintColor() != oldTint)
        view->tintChanged();
    didAddSubview(view.get());
    if (!view->m_constraints.empty())
        setNeedsLayout();
    // Pending layout or display may have gone unscheduled while the view had no window, so it is
    // scheduled again now.
    if (view->m_needsLayout || view->m_needsDisplay)
        view->scheduleUpdate();
}

void View::moveToWindow(Window* window)
{
    // The recursion stops at a view already in that window, which relies on a subtree always
    // sharing one window.
    if (m_window == window)
        return;
    willMoveToWindow(window);
    m_window = window;
    for (auto& sub : std::vector<std::shared_ptr<View>>(m_subviews))
        sub->moveToWindow(window);
    didMoveToWindow();
}

namespace {
struct AppearanceTint {
    std::optional<Color> color;
};
std::optional<Color>& appearanceTint()
{
    return core::ProcessLocal<AppearanceTint>::get().color;
}
} // namespace

Color View::tintColor() const
{
    LM_ASSERT_MAIN();
    // The nearest explicit tint up the chain wins, then the process-wide appearance tint, then the
    // system tint.
    for (const View* v = this; v; v = v->m_superview)
        if (v->m_tintColor)
            return *v->m_tintColor;
    return appearanceTint().value_or(Color::systemTint());
}

void View::setTintColor(std::optional<Color> color)
{
    LM_ASSERT_MAIN();
    const Color old = tintColor();
    m_tintColor = color;
    if (tintColor() != old)
        tintChanged();
}

void View::setAppearanceTintColor(std::optional<Color> color)
{
    appearanceTint() = color;
}

void View::tintChanged()
{
    tintColorDidChange();
    // Subviews with their own tint, and everything below them, are not told.
    for (auto& sub : std::vector<std::shared_ptr<View>>(m_subviews))
        if (!sub->m_tintColor)
            sub->tintChanged();
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    LM_ASSERT_MAIN();
    attach(view, m_subviews.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index)
{
    LM_ASSERT_MAIN();
    attach(view, index);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling)
{
    LM_ASSERT_MAIN();
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == sibling; });
    // An unknown sibling puts the view on top. Below, an unknown sibling puts it at the bottom.
    attach(view, it == m_subviews.end() ? m_subviews.size() : size_t(it - m_subviews.begin()) + 1);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling)
{
    LM_ASSERT_MAIN();
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == sibling; });
    attach(view, it == m_subviews.end() ? 0 : size_t(it - m_subviews.begin()));
}

void View::bringSubviewToFront(const View* view)
{
    LM_ASSERT_MAIN();
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == view; });
    if (it != m_subviews.end()) {
        // Moves the view to the end of the list, which hit testing visits first.
        std::rotate(it, it + 1, m_subviews.end());
        changedOnScreen();
    }
}

void View::sendSubviewToBack(const View* view)
{
    LM_ASSERT_MAIN();
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == view; });
    if (it != m_subviews.end()) {
        std::rotate(m_subviews.begin(), it, it + 1);
        changedOnScreen();
    }
}

void View::exchangeSubviews(size_t a, size_t b)
{
    LM_ASSERT_MAIN();
    if (a < m_subviews.size() && b < m_subviews.size()) {
        std::swap(m_subviews[a], m_subviews[b]);
    }
    DisplayGeneration::changed();
}

void View::removeFromSuperview()
{
    LM_ASSERT_MAIN();
    View* parent = m_superview;
    if (!parent)
        return;
    // The parent may hold the only strong reference, so the view keeps itself alive while it is
    // erased.
    auto keep = selfPtr();
    DisplayGeneration::changed();
    endEditing(true);
    // The callbacks and the move to a null window run before the erase, so they still see the view
    // in its parent.
    willMoveToSuperview(nullptr);
    parent->willRemoveSubview(this);
    moveToWindow(nullptr);
    std::erase_if(parent->m_subviews, [this](auto& s) { return s.get() == this; });
    m_superview = nullptr;
    didMoveToSuperview();
}

bool View::showsInWindow() const
{
    LM_ASSERT_MAIN();
    if (!m_window)
        return false;
    // Any hidden ancestor hides the view. Alpha is not considered here.
    for (const View* v = this; v; v = v->m_superview)
        if (v->m_hidden)
            return false;
    return true;
}

Rect View::frameOnScreen() const
{
    LM_ASSERT_MAIN();
    const Rect r = convertRect(m_bounds, nullptr);
    if (!m_window)
        return r;
    const Rect f = m_window->frame(), b = m_window->bounds();
    // Shifts root coordinates by the window's frame origin minus its bounds origin. A root point
    // (10,10) in a window framed at (0,20) with bounds origin zero lands at (10,30).
    return {r.x() - b.x() + f.x(), r.y() - b.y() + f.y(), r.width(), r.height()};
}

std::optional<Rect> View::rectOnScreen(bool ownLook) const
{
    LM_ASSERT_MAIN();
    if (!m_window)
        return std::nullopt;
    Rect r = frameOnScreen();
    for (const View* v = this; v; v = v->m_superview) {
        // The view's own hidden flag and alpha count only with ownLook. Those of its ancestors
        // always count.
        if ((v != this || ownLook) && (v->m_hidden || v->m_alpha < kMinimumVisibleAlpha))
            return std::nullopt;
        // A window clips what it holds to the screen's part it covers.
        if (v != this && (v->m_layer->masksToBounds() || !v->m_superview))
            r = r.intersection(v->frameOnScreen());
        if (r.isEmpty())
            return std::nullopt;
    }
    return r;
}

// What a view out of sight does changes nothing on the screen: showing it again marks it all.
void View::changedOnScreen() const
{
    if (showsInWindow())
        DisplayGeneration::changed();
}

bool View::isDescendantOf(const View* view) const
{
    LM_ASSERT_MAIN();
    for (const View* v = this; v; v = v->m_superview)
        if (v == view)
            return true;
    return false;
}

std::shared_ptr<View> View::viewWithTag(int tag)
{
    LM_ASSERT_MAIN();
    if (m_tag == tag)
        return selfPtr();
    for (auto& s : m_subviews)
        if (auto v = s->viewWithTag(tag))
            return v;
    return nullptr;
}

// Layout

void View::scheduleUpdate()
{
    // Without a window nothing is scheduled. attach schedules again when the view joins one.
    if (m_window)
        m_window->scheduleDisplayPass();
}

void View::setNeedsLayout()
{
    LM_ASSERT_MAIN();
    m_needsLayout = true;
    // Only a frame is due: the layout pass marks what it changes (layoutSubtree). Out of sight it
    // changes nothing on the screen, and showing the view marks it all.
    if (showsInWindow())
        DisplayGeneration::touched();
    scheduleUpdate();
}

void View::layoutIfNeeded()
{
    LM_ASSERT_MAIN();
    layoutSubtree();
}

// The one caller of layoutSubviews and the layout hooks: its check covers every override.
void View::layoutSubtree()
{
    LM_ASSERT_MAIN();
    auto keep = selfPtr();
    if (m_needsLayout) {
        // The flag is cleared before layoutSubviews runs, so a setNeedsLayout made during the
        // layout marks the view for another pass.
        m_needsLayout = false;
        auto hooks = std::dynamic_pointer_cast<ViewLayoutHooks>(m_viewController.lock());
        if (hooks)
            hooks->viewWillLayoutSubviews();
        layoutSubviews();
        if (hooks)
            hooks->viewDidLayoutSubviews();
        // A layout may also have set layers directly, which mark nothing themselves.
        if (clipsToBounds())
            DisplayGeneration::changedWithin(*this);
        else
            changedOnScreen();
    }
    // Subviews are laid out after their parent, over a copy of the list.
    for (auto& sub : std::vector<std::shared_ptr<View>>(m_subviews))
        sub->layoutSubtree();
}

void View::layoutSubviews()
{
    layoutConstrainedSubviews(*this);
}

Size View::sizeThatFits(Size) const
{
    LM_ASSERT_MAIN();
    return m_bounds.size;
}

void View::sizeToFit()
{
    LM_ASSERT_MAIN();
    const Size s = sizeThatFits(m_bounds.size);
    const Rect f = frame();
    setFrame({f.origin, s});
}

void View::invalidateIntrinsicContentSize()
{
    LM_ASSERT_MAIN();
    setNeedsLayout();
    // The superview also lays out again, since its arrangement may depend on this view's size.
    if (m_superview)
        m_superview->setNeedsLayout();
}

// Hit testing and coordinates

std::shared_ptr<View> View::hitTest(Point point, const Event* event)
{
    LM_ASSERT_MAIN();
    // Such a view, and its whole subtree, takes no touch.
    if (m_hidden || !m_userInteraction || m_alpha < kMinimumVisibleAlpha || isBlockingTouchesForAnimation())
        return nullptr;
    // A point outside the bounds never reaches subviews, even ones drawn outside those bounds.
    if (!pointInside(point, event))
        return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        auto sub = *it;
        // The point is carried into the subview's coordinates through the inverse of its
        // toSuperview step.
        if (auto hit = sub->hitTest(sub->toSuperview().inverted().apply(point), event))
            return hit;
    }
    return selfPtr();
}

bool View::pointInside(Point point, const Event*) const
{
    LM_ASSERT_MAIN();
    return m_bounds.contains(point);
}

Point View::convertPoint(Point p, const View* to) const
{
    LM_ASSERT_MAIN();
    const Point root = toRoot().apply(p);
    // A null target means root coordinates.
    return to ? to->toRoot().inverted().apply(root) : root;
}

Point View::convertPointFrom(Point p, const View* from) const
{
    LM_ASSERT_MAIN();
    const Point root = from ? from->toRoot().apply(p) : p;
    return toRoot().inverted().apply(root);
}

Rect View::convertRect(const Rect& r, const View* to) const
{
    LM_ASSERT_MAIN();
    AffineTransform m = toRoot();
    if (to)
        m = m.concat(to->toRoot().inverted());
    return m.apply(r);
}

Rect View::convertRectFrom(const Rect& r, const View* from) const
{
    LM_ASSERT_MAIN();
    AffineTransform m = from ? from->toRoot() : AffineTransform{};
    m = m.concat(toRoot().inverted());
    return m.apply(r);
}

// Responder chain

std::shared_ptr<Responder> View::nextResponder() const
{
    LM_ASSERT_MAIN();
    // A view controller attached to this view comes before the superview in the chain.
    if (auto vc = m_viewController.lock())
        return vc;
    return superview();
}

bool View::endEditing(bool force)
{
    LM_ASSERT_MAIN();
    auto fr = std::dynamic_pointer_cast<View>(Responder::firstResponder());
    // Returns true when there is no first responder, or when it lies outside this subtree.
    if (!fr || !fr->isDescendantOf(this))
        return true;
    if (fr->resignFirstResponder())
        return true;
    if (force)
        fr->forceResignFirstResponder();
    // Returns false only when the first responder refused to resign and force was not set.
    return force;
}

// Gestures

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    LM_ASSERT_MAIN();
    if (!recognizer)
        return;
    // A recognizer already on another view is first removed from it.
    if (auto old = recognizer->view())
        old->removeGestureRecognizer(recognizer.get());
    recognizer->m_view = selfPtr();
    m_recognizers.push_back(recognizer);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer)
{
    LM_ASSERT_MAIN();
    std::erase_if(m_recognizers, [&](auto& r) {
        if (r.get() != recognizer)
            return false;
        // The recognizer's back pointer is cleared before it leaves the list.
        r->m_view.reset();
        return true;
    });
}

} // namespace ui
