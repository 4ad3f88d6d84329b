/*
 * Drives a window for tests the way a person would. It finds visible views by text, tag or type,
 * taps, drags and types through the window and the shared keyboard, and passes time through
 * TestTime so that taps respect the tap guard and animations. A view counts only when it and every
 * ancestor show in the driver's window. Failed waits report a gtest failure at the caller's source
 * location, while the try variants only return false; dumpTree and writePNG describe the screen.
 */
#include "testing/UIDriver.h"

#include <algorithm>
#include <cxxabi.h>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGuard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "testing/TestTime.h"

namespace lmtest {

namespace {
bool shows(const ui::View& v)
{
    // A view with alpha at or below 0.01 counts as invisible, like a hidden one.
    return !v.isHidden() && v.alpha() > 0.01;
}

std::string className(const ui::View& v)
{
    const char* mangled = typeid(v).name();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Falls back to the mangled name when demangling fails; free matches the malloc'd buffer that
    // __cxa_demangle returns.
    std::string out = status == 0 && name ? name : mangled;
    std::free(name);
    return out;
}

// Time passes for the screen: the test clock moves, or on the real one (a benchmark) the loop runs.
void passTime(core::Seconds dt)
{
    auto& loop = core::RunLoop::main();
    if (loop.clock().isVirtual()) {
        TestTime::advance(dt);
        return;
    }
    const core::Seconds until = core::now() + dt;
    // The real-time bound is dt plus one second, so a stalled loop cannot hold the wait forever.
    loop.runUntil([until] { return core::now() >= until; }, dt + 1);
}

void passTimeUntil(core::Seconds at)
{
    // A moment already past moves nothing; time never runs backwards here.
    if (const core::Seconds left = at - core::now(); left > 0)
        passTime(left);
}

// What is queued runs with the clock still, then the clock moves on to `pause` after the last touch.
void pauseAfterLastTouch(core::Seconds pause)
{
    core::RunLoop::main().runUntilIdle();
    // Example: a pause of 0.3 after a last touch at 10.0 moves the clock to 10.3, or not at all if
    // it is already later.
    passTimeUntil(ui::TapGuard::shared().lastTouchAt() + pause);
}

bool touchesHeldOff()
{
    // Taps and drags give up while the window ignores interaction or an animation blocks all
    // touches.
    return ui::Window::isIgnoringInteractionEvents() || ui::Animator::shared().blocksAllTouches();
}
} // namespace

UIDriver::UIDriver(std::shared_ptr<ui::Window> window) : m_window(std::move(window))
{
    // Time moves a frame only while an animation runs.
    TestTime::watchAnimations([] { return ui::Animator::shared().isAnimating(); });
}

std::shared_ptr<ui::Window> UIDriver::window() const
{
    // Without a window of its own, the driver follows whatever window is key at each call.
    return m_window ? m_window : ui::Window::keyWindow();
}

std::vector<std::shared_ptr<ui::View>> UIDriver::visibleViews(const std::shared_ptr<ui::View>& root) const
{
    std::vector<std::shared_ptr<ui::View>> out;
    std::shared_ptr<ui::View> start = root ? root : std::static_pointer_cast<ui::View>(window());
    if (!start || !isOnScreen(*start))
        return out;
    // What the next pass would show.
    start->window()->updateIfNeeded();
    // Depth-first, each parent before its children, and it stops at any hidden or transparent
    // view, so that view's whole subtree is left out.
    std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& v) {
        if (!shows(*v))
            return;
        out.push_back(v);
        for (auto& sub : v->subviews())
            walk(sub);
    };
    walk(start);
    return out;
}

bool UIDriver::isOnScreen(const ui::View& view) const
{
    auto w = window();
    // A view in another window, or in none, is never on screen.
    if (!w || view.window() != w)
        return false;
    for (const ui::View* v = &view; v; v = v->superview().get())
        if (!shows(*v))
            return false;
    return true;
}

std::string UIDriver::textOf(const ui::View& view)
{
    if (auto* b = dynamic_cast<const ui::Button*>(&view))
        return b->currentTitle();
    if (auto* l = dynamic_cast<const ui::Label*>(&view))
        return l->text();
    if (auto* f = dynamic_cast<const ui::TextField*>(&view))
        return f->text().empty() ? f->placeholder() : f->text();
    if (auto* t = dynamic_cast<const ui::TextView*>(&view))
        return t->text();
    return "";
}

std::vector<std::shared_ptr<ui::View>> UIDriver::findAllText(const std::string& text) const
{
    std::vector<std::shared_ptr<ui::View>> out;
    for (auto& v : visibleViews(nullptr)) {
        if (textOf(*v) != text)
            continue;
        // A match inside a view already matched is dropped, so nested views with the same text
        // count once, as the outermost.
        const bool inside = std::any_of(out.begin(), out.end(), [&](auto& o) { return v->isDescendantOf(o.get()); });
        if (!inside)
            out.push_back(v);
    }
    return out;
}

std::shared_ptr<ui::View> UIDriver::findText(const std::string& text) const
{
    auto all = findAllText(text);
    // Takes the last match in walk order.
    return all.empty() ? nullptr : all.back();
}

std::shared_ptr<ui::View> UIDriver::findTag(int tag) const
{
    for (auto& v : visibleViews(nullptr))
        if (v->tag() == tag)
            return v;
    return nullptr;
}

bool UIDriver::tap(const std::shared_ptr<ui::View>& view)
{
    auto w = window();
    if (!view || !w)
        return false;
    w->updateIfNeeded();
    // The look comes before the held-off check, so the time passed to reach the tap guard's quiet
    // point can also let a blocking animation end.
    if (isOnScreen(*view))
        lookBeforeTouching(*w, view->convertPoint(view->bounds().center(), nullptr));
    if (touchesHeldOff())
        return false;
    // Layout is updated again, since time may have passed and the view moved or disappeared.
    w->updateIfNeeded();
    if (!isOnScreen(*view))
        return false;
    const ui::Point p = view->convertPoint(view->bounds().center(), nullptr);
    // The touch may land on a subview, or on an ancestor when the view itself takes no touches
    // (a tab's title); anything else is on top of it.
    auto hit = w->hitTest(p);
    if (!hit || (!hit->isDescendantOf(view.get()) && !view->isDescendantOf(hit.get())))
        return false;
    return w->tap(p);
}

void UIDriver::lookBeforeTouching(ui::Window& window, ui::Point point)
{
    const auto taker = window.takerAt(point);
    const ui::Rect f = window.frame();
    // Time passes only when no touch taker is at the point or the tap guard would not let a touch
    // reach it; the window's origin is added to the point before asking the guard.
    if (!taker || !ui::TapGuard::shared().wouldReach({point.x + f.x(), point.y + f.y()}, taker->view))
        lookBeforeTouching();
}

void UIDriver::lookBeforeTouching()
{
    // Moves time to the moment the tap guard reports as quiet, or not at all if that has passed.
    passTimeUntil(ui::TapGuard::shared().quietAt());
}

bool UIDriver::tapAfter(core::Seconds pause, const std::shared_ptr<ui::View>& view)
{
    auto w = window();
    if (!view || !w)
        return false;
    // Unlike tap, there is no hit test and no look; the pause after the last touch is the only
    // timing, so a test can tap at an exact gap.
    pauseAfterLastTouch(pause);
    w->updateIfNeeded();
    if (!isOnScreen(*view))
        return false;
    return w->tap(view->convertPoint(view->bounds().center(), nullptr));
}

bool UIDriver::tapAtAfter(core::Seconds pause, ui::Point point)
{
    auto w = window();
    if (!w)
        return false;
    pauseAfterLastTouch(pause);
    return w->tap(point);
}

bool UIDriver::tapText(const std::string& text)
{
    return tap(findText(text));
}

bool UIDriver::tapAt(ui::Point point)
{
    auto w = window();
    if (!w)
        return false;
    w->updateIfNeeded();
    lookBeforeTouching(*w, point);
    if (touchesHeldOff())
        return false;
    return w->tap(point);
}

bool UIDriver::doubleTap(const std::shared_ptr<ui::View>& view, core::Seconds gap, const std::function<bool()>& between)
{
    // Adapts the plain predicate to tapBurst's form, which receives the planned time of the next
    // tap.
    return tapBurst(view, 2, gap, between ? std::function<bool(core::Seconds)>([&](core::Seconds) { return between(); }) : nullptr);
}

bool UIDriver::tapBurst(const std::shared_ptr<ui::View>& view, int taps, core::Seconds gap, const std::function<bool(core::Seconds)>& between)
{
    auto w = window();
    if (!view || !w)
        return false;
    // The look comes first, so the finger stays where the first tap lands and the gaps count from it.
    w->updateIfNeeded();
    lookBeforeTouching(*w, view->convertPoint(view->bounds().center(), nullptr));
    w->updateIfNeeded();
    const ui::Point p = view->convertPoint(view->bounds().center(), nullptr);
    if (!tap(view))
        return false;
    const core::Seconds first = core::now();
    for (int i = 1; i < taps; ++i) {
        // Tap i is due at first + gap*i; e.g. a gap of 0.2 puts three taps at 0, 0.2 and 0.4 after
        // the first.
        const core::Seconds at = first + gap * i;
        // between runs with the clock held and gets 10 real seconds to hold, or the burst fails.
        if (between && !TestTime::holdClockUntil([&] { return between(at); }, 10))
            return false;
        core::RunLoop::main().runUntilIdle();
        passTimeUntil(at);
        // The window decides where it goes, as it would for a finger: maybe nowhere.
        w->tap(p);
    }
    return true;
}

bool UIDriver::drag(ui::Point from, ui::Point to, int steps)
{
    auto w = window();
    if (!w || touchesHeldOff())
        return false;
    w->drag(from, to, steps);
    return true;
}

bool UIDriver::pan(const std::shared_ptr<ui::View>& view, ui::Point delta, int steps)
{
    if (!view || !isOnScreen(*view))
        return false;
    const ui::Point c = view->convertPoint(view->bounds().center(), nullptr);
    return drag(c, c + delta, steps);
}

namespace {
// Far enough past an edge, after the list's resistance halves it, for a refresh or a next page.
constexpr double kPull = 220;
} // namespace

bool UIDriver::pullDown(const std::shared_ptr<ui::ScrollView>& list)
{
    if (!list || !isOnScreen(*list))
        return false;
    // Snaps to the top edge first (offset minus the top inset), so the whole pull lies past the
    // edge.
    list->setContentOffset({list->contentOffset().x, -list->contentInset().top});
    return pan(list, {0, kPull});
}

bool UIDriver::pullUp(const std::shared_ptr<ui::ScrollView>& list)
{
    if (!list || !isOnScreen(*list))
        return false;
    const auto inset = list->contentInset();
    // The bottom edge is content height plus bottom inset minus visible height, but not above the
    // top edge; e.g. 1000 + 0 − 600 gives 400, and content shorter than the list stays at
    // -inset.top.
    const double end = std::max(-inset.top, list->contentSize().height + inset.bottom - list->bounds().height());
    list->setContentOffset({list->contentOffset().x, end});
    return pan(list, {0, -kPull});
}

bool UIDriver::tapBack()
{
    auto back = backButton();
    return back && tap(back);
}

std::shared_ptr<ui::Button> UIDriver::backButton() const
{
    auto bar = find<ui::NavigationBar>();
    if (!bar)
        return nullptr;
    std::shared_ptr<ui::Button> back;
    // Starting at a third of the bar's width, only a button whose left edge lies in the left third
    // qualifies, and the leftmost of those wins.
    double leftmost = bar->bounds().width() / 3; // a back button sits on the bar's left
    for (const auto& button : findAll<ui::Button>(bar))
        if (const double x = button->convertPoint({0, 0}, bar.get()).x; x < leftmost) {
            leftmost = x;
            back = button;
        }
    return back;
}

bool UIDriver::tapRow(int section, int row)
{
    auto w = window();
    if (!w)
        return false;
    auto table = find<ui::TableView>();
    // An out-of-range section or row gives false before any scrolling.
    if (!table || section < 0 || section >= table->numberOfSections() || row < 0 || row >= table->numberOfRowsInSection(section))
        return false;
    const ui::IndexPath path{section, row};
    // Scrolls without animation, so the row is in view and still when its cell is fetched.
    table->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::None, false);
    w->updateIfNeeded();
    return tap(table->cellForRowAtIndexPath(path));
}

// The same keys a person types on the display window.
bool UIDriver::typeText(const std::string& text)
{
    return ui::Keyboard::shared().insertText(text);
}

bool UIDriver::typeText(const std::shared_ptr<ui::View>& field, const std::string& text, std::source_location at)
{
    // The field must become first responder after the UI settles; a failed settle records a test
    // failure at the caller's line.
    if (!tap(field) || !playFramesUntilIdle(10, at))
        return false;
    return field->isFirstResponder() && typeText(text);
}

bool UIDriver::deleteBackward(int count)
{
    bool changed = false;
    for (int i = 0; i < count; ++i)
        changed = ui::Keyboard::shared().deleteBackward() || changed;
    return changed;
}

bool UIDriver::pressReturn()
{
    return ui::Keyboard::shared().pressReturn();
}

bool UIDriver::playFramesUntilIdle(core::Seconds watchdog, std::source_location at)
{
    const auto late = TestTime::playFramesUntilIdle(watchdog);
    if (late)
        ADD_FAILURE_AT(at.file_name(), int(at.line())) << "playFramesUntilIdle gave up waiting for the UI to come to rest: " << *late;
    return !late;
}

bool UIDriver::tryPlayFramesUntilIdle(core::Seconds watchdog)
{
    return !TestTime::playFramesUntilIdle(watchdog);
}

bool UIDriver::playFramesUntil(const std::function<bool()>& pred, core::Seconds timeout, std::source_location at)
{
    const bool met = TestTime::playFramesUntil(pred, timeout);
    if (!met)
        ADD_FAILURE_AT(at.file_name(), int(at.line())) << "playFramesUntil gave up: " << TestTime::conditionGaveUp(timeout);
    return met;
}

bool UIDriver::tryPlayFramesUntil(const std::function<bool()>& pred, core::Seconds timeout)
{
    return TestTime::playFramesUntil(pred, timeout);
}

std::string UIDriver::dumpTree(const std::shared_ptr<ui::View>& root) const
{
    std::ostringstream out;
    std::shared_ptr<ui::View> start = root ? root : std::static_pointer_cast<ui::View>(window());
    std::function<void(const ui::View&, int)> walk = [&](const ui::View& v, int depth) {
        // Two spaces per level of depth, then class name and frame, and the text in quotes when
        // there is any.
        out << std::string(size_t(depth) * 2, ' ') << className(v) << ' ' << ui::toString(v.frame());
        if (auto text = textOf(v); !text.empty())
            out << " \"" << text << '"';
        if (v.isHidden())
            out << " hidden";
        out << '\n';
        // Unlike visibleViews, a hidden view is listed but its subtree is not, and transparent
        // views are walked fully.
        if (v.isHidden())
            return;
        for (auto& sub : v.subviews())
            walk(*sub, depth + 1);
    };
    if (start)
        walk(*start, 0);
    return out.str();
}

bool UIDriver::writePNG(const std::filesystem::path& path) const
{
    auto w = window();
    return w && w->writePNG(path);
}

} // namespace lmtest
