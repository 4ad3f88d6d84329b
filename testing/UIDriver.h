#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {
class Button;
class ScrollView;
}

namespace lmtest {

// Every view of the class V under root (root included), shown or not, in tree order: for
// views a screen builds but has not placed or shows later.
template <class V>
std::vector<std::shared_ptr<V>> viewsIn(const std::shared_ptr<ui::View>& root)
{
    std::vector<std::shared_ptr<V>> out;
    std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& v) {
        if (auto t = std::dynamic_pointer_cast<V>(v))
            out.push_back(std::move(t));
        for (const auto& sub : v->subviews())
            walk(sub);
    };
    if (root)
        walk(root);
    return out;
}

// The first view of the class V under root, shown or not, or null.
template <class V>
std::shared_ptr<V> viewIn(const std::shared_ptr<ui::View>& root)
{
    auto all = viewsIn<V>(root);
    return all.empty() ? nullptr : all.front();
}

// The first view under root whose controller is a C (a panel a screen embeds), or null.
template <class C>
std::shared_ptr<C> controllerIn(const std::shared_ptr<ui::View>& root)
{
    for (const auto& v : viewsIn<ui::View>(root))
        if (auto c = std::dynamic_pointer_cast<C>(v->viewController()))
            return c;
    return nullptr;
}

// Drives screens the way a user would: finds views on screen by class, text or tag, taps them
// through the window's real touch routing, drags, types into the focused field, runs the main
// loop until the UI settles, and shows what is there (a text dump of the view tree, a PNG).
//   UIDriver ui;                       // the key window at each call
//   ASSERT_TRUE(ui.tapText("登录"));  ui.playFramesUntilIdle();
//   auto field = ui.find<ui::TextField>();
// Only views a user could see count: in the window's tree, not hidden, not transparent.
// Main thread only.
class UIDriver {
public:
    explicit UIDriver(std::shared_ptr<ui::Window> window = nullptr);

    // The window given, else the key window now.
    std::shared_ptr<ui::Window> window() const;

    // Views on screen, back to front (root: the window).
    template <class T>
    std::vector<std::shared_ptr<T>> findAll(const std::shared_ptr<ui::View>& root = nullptr) const
    {
        std::vector<std::shared_ptr<T>> out;
        for (auto& v : visibleViews(root))
            if (auto t = std::dynamic_pointer_cast<T>(v))
                out.push_back(std::move(t));
        return out;
    }
    // The frontmost view of the class on screen, or null.
    template <class T>
    std::shared_ptr<T> find(const std::shared_ptr<ui::View>& root = nullptr) const
    {
        auto all = findAll<T>(root);
        return all.empty() ? nullptr : all.back();
    }
    // Views showing exactly this text (labels, buttons' current titles, text fields' and text
    // views' texts), the outermost of nested matches (a button, not its title label).
    std::vector<std::shared_ptr<ui::View>> findAllText(const std::string& text) const;
    std::shared_ptr<ui::View> findText(const std::string& text) const;
    std::shared_ptr<ui::View> findTag(int tag) const;
    // The text a view shows, "" for views without one.
    static std::string textOf(const ui::View& view);

    // A tap at the view's centre, made after a look: at once where the window's rule (TapGuard)
    // lets the burst of the last touch reach it, else once the clock has run past that burst.
    // False, and no touch, when the view is not on screen, when something else is on top at that
    // point, or while touches are held off (a transition); else whether the window gave it to a view.
    bool tap(const std::shared_ptr<ui::View>& view);
    bool tapText(const std::string& text);
    // A tap after a look at a point of the window; whether a view took it.
    bool tapAt(ui::Point point);
    // A person's quick tap, `pause` after the last touch on the clock (the loop runs with the clock
    // still, then the clock moves on to it), through the rule as the window judges it: whether a
    // view took it. False with no touch when the view is not on screen.
    bool tapAfter(core::Seconds pause, const std::shared_ptr<ui::View>& view);
    bool tapAtAfter(core::Seconds pause, ui::Point point);
    // The clock runs past the open burst of touches, as it does for a person who looks before
    // touching: the next touch begins a burst of its own.
    static void lookBeforeTouching();
    // The same, unless a touch at the point of the window would reach what is there now.
    static void lookBeforeTouching(ui::Window& window, ui::Point point);
    // A person's fast double tap on the view: a tap, then a second at the same point `gap` later
    // on the clock, wherever it lands. Between them the loop runs with the clock still until
    // between() holds (the first request's answer is in, say), if given. False when the first
    // tap cannot land or between() does not hold within 10 real seconds.
    bool doubleTap(const std::shared_ptr<ui::View>& view, core::Seconds gap = 0.05, const std::function<bool()>& between = {});
    // A burst of taps at the view's centre, gap apart on the clock; before each later one the loop
    // runs with the clock still until between(time of that tap) holds.
    bool tapBurst(const std::shared_ptr<ui::View>& view, int taps, core::Seconds gap,
                  const std::function<bool(core::Seconds)>& between = {});
    // A drag in window coordinates, in steps that take no time.
    bool drag(ui::Point from, ui::Point to, int steps = 10);
    // A drag from the view's centre by delta.
    bool pan(const std::shared_ptr<ui::View>& view, ui::Point delta, int steps = 10);

    // A finger pulls the list past its top (a refresh) or past its end (the next page) and lets
    // go; the list is first brought to that edge, as a flick there leaves it. False when the
    // list is not on screen or touches are held off.
    bool pullDown(const std::shared_ptr<ui::ScrollView>& list);
    bool pullUp(const std::shared_ptr<ui::ScrollView>& list);

    // The back button (the leftmost button) of the frontmost navigation bar on screen, or null.
    std::shared_ptr<ui::Button> backButton() const;
    // It, tapped. False when there is none or the tap is not taken.
    bool tapBack();

    // A row of the frontmost table on screen: scrolled into view (not animated), then its cell
    // tapped. False when there is no such table or row.
    bool tapRow(int section, int row);

    // Keys for the first responder (a text field or text view); false when there is none.
    bool typeText(const std::string& text);
    // As a person types into a field: a tap on it, then the keys. False when the tap does not
    // give it the focus (something takes the touch), the screen does not come to rest after the
    // tap (a failure at the caller, as playFramesUntilIdle's), or no key is taken.
    bool typeText(const std::shared_ptr<ui::View>& field, const std::string& text,
                  std::source_location at = std::source_location::current());
    bool deleteBackward(int count = 1);
    bool pressReturn();

    // Frames move when idle (TestTime): runs queued work and, on a virtual clock, moves time one
    // frame at a time while animations run, until nothing is left. Time moves only while no
    // reply, decode or drawing is on its way back, so it never runs ahead of real work. When the
    // watchdog fires first (that much virtual time of animation, or real time for work still out)
    // the test fails at the caller, saying what it waited for, and the answer is false.
    bool playFramesUntilIdle(core::Seconds watchdog = 10, std::source_location at = std::source_location::current());
    // Frames move when idle, as above, until pred holds. After timeout real seconds the test
    // fails at the caller, saying what is still out, and the answer is false.
    bool playFramesUntil(const std::function<bool()>& pred, core::Seconds timeout = 10,
                         std::source_location at = std::source_location::current());
    // The same for a wait that may rightly give up (a screen that never comes to rest, a thing
    // that must not happen): false then, and the test goes on.
    bool tryPlayFramesUntilIdle(core::Seconds watchdog);
    bool tryPlayFramesUntil(const std::function<bool()>& pred, core::Seconds timeout);

    // One line per view, indented by depth: class name, frame, text, "hidden" (whose subtree is left out).
    std::string dumpTree(const std::shared_ptr<ui::View>& root = nullptr) const;
    bool writePNG(const std::filesystem::path& path) const;

private:
    std::vector<std::shared_ptr<ui::View>> visibleViews(const std::shared_ptr<ui::View>& root) const;
    bool isOnScreen(const ui::View& view) const;

    std::shared_ptr<ui::Window> m_window;
};

} // namespace lmtest
