/*
 * Implements the navigator. A route is matched against the pattern map, the matched class is
 * created through the class registry, and a routable screen gets either its pattern arguments or
 * the address with its query. open builds the root navigation controller on first use. After that
 * it presents a new navigation controller for modal routes, or pushes on the top stack. The pop
 * helpers work down from the top presentation. RouteQuery gives typed reads of a query, and
 * URLAction forwards to the shared navigator.
 */
#include "app/kit/WNavigator.h"

#include <charconv>

#include "app/kit/UIViewController+Navigation.h"
#include "app/kit/WNavigationController.h"
#include "app/kit/WViewController.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ProcessState.h"
#include "platform/net/Url.h"
#include "platform/ui/NavigationController.h"

std::shared_ptr<WNavigator> WNavigator::navigator()
{
    // One navigator per process-local state, so a process reset gives a fresh one.
    return core::ProcessLocal<core::LazyShared<WNavigator>>::get().get();
}

std::shared_ptr<ui::Window> WNavigator::window()
{
    LM_ASSERT_MAIN();
    // Reuses the current key window and creates and shows one only when there is none; the result
    // is cached after that.
    if (!m_window) {
        m_window = ui::Window::keyWindow();
        if (!m_window) {
            m_window = std::make_shared<ui::Window>();
            m_window->makeKeyAndVisible();
        }
    }
    return m_window;
}

std::shared_ptr<ui::ViewController> WNavigator::viewControllerForURL(const std::string& url, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    auto match = m_map.match(url);
    if (!match)
        return nullptr;
    auto screen = core::ClassRegistry::create<ui::ViewController>(match->className);
    if (!screen)
        return nullptr; // a class not built (yet) opens nothing
    auto* routable = dynamic_cast<WRoutable*>(screen.get());
    if (routable) {
        // An address only the catch-all takes is a page of its own: its query belongs to that
        // page, and its "url=" or "title=" must not stand in for the page it names.
        const bool catchAll = match->pattern == "*";
        if (match->selectors.empty() || !routable->initWithPatternArguments(match->selectors, match->arguments))
            routable->initWithNavigatorURL(url, catchAll ? query : mergedQuery(url, query));
    }
    return screen;
}

core::ValueMap WNavigator::mergedQuery(const std::string& url, const core::ValueMap& query)
{
    // With no '?', the caller's query is returned unchanged.
    const auto mark = url.find('?');
    if (mark == std::string::npos)
        return query;
    std::string_view address = std::string_view(url).substr(mark + 1);
    // Drops the fragment, so "a=1#top" parses as "a=1".
    address = address.substr(0, address.find('#'));
    core::ValueMap merged = query;
    // emplace keeps what is there: the caller's value, or the first of a repeated key.
    for (auto& [key, value] : net::parseQuery(address))
        merged.emplace(std::move(key), std::move(value));
    return merged;
}

std::shared_ptr<ui::ViewController> WNavigator::topViewController() const
{
    LM_ASSERT_MAIN();
    auto top = m_root;
    // Follows the presentation chain from the root. With no root, the answer is null.
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

std::shared_ptr<ui::ViewController> WNavigator::visibleViewController() const
{
    LM_ASSERT_MAIN();
    auto top = topViewController();
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(top))
        return navigation->topViewController();
    return top;
}

std::shared_ptr<ui::ViewController> WNavigator::open(const std::string& route, const core::ValueMap& query, bool animated)
{
    LM_ASSERT_MAIN();
    // Matched again here only to read the modal mode; viewControllerForURL does its own match.
    auto match = m_map.match(route);
    auto screen = viewControllerForURL(route, query);
    if (!screen)
        return nullptr;

    // The first open makes a new root navigation controller and gives it to the container while
    // one is alive, else to the window. The screen is pushed without animation, whatever the
    // route's mode or the animated flag.
    if (!m_root) {
        auto navigation = std::make_shared<WNavigationController>();
        navigation->init();
        m_root = navigation;
        if (auto container = m_rootContainer.lock())
            container->navigator_setRootViewController(navigation);
        else
            window()->setRootViewController(navigation);
        navigation->pushViewController(screen, false);
        return screen;
    }

    auto top = topViewController();
    if (match && match->mode == ui::URLPatternMap::Mode::Modal) {
        auto navigation = std::make_shared<WNavigationController>();
        navigation->init();
        navigation->initWithRootViewController(screen);
        // A modal route wraps the screen in a new navigation controller presented from the top
        // controller.
        top->presentViewController(navigation, animated);
        return screen;
    }
    // Pushes on the top controller when it is a navigation controller, else on its navigation
    // controller. With neither, the screen is created and returned but not shown.
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(top);
    if (!navigation)
        navigation = top->navigationController();
    if (navigation)
        navigation->pushViewController(screen, animated);
    return screen;
}

void WNavigator::popToRootViewController()
{
    LM_ASSERT_MAIN();
    // Capped at 64 steps, so the loop ends even if a dismissal leaves the same controller on top.
    for (int guard = 0; guard < 64; ++guard) {
        auto top = topViewController();
        // Once the root is reached, its stack is cut back to its first screen when it holds more
        // than one.
        if (!top || top == m_root) {
            if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(top); navigation && navigation->viewControllers().size() > 1)
                navigation->popToRootViewControllerAnimated(false);
            return;
        }
        // Presented controllers are dismissed without animation. A controller that is neither
        // presented nor a navigation controller stops the walk.
        if (top->presentingViewController())
            top->dismissViewControllerAnimated(false);
        else if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(top))
            navigation->popToRootViewControllerAnimated(false);
        else
            return;
    }
}

std::shared_ptr<ui::ViewController> WNavigator::popToViewControllerWithClass(const std::string& className, bool animated)
{
    LM_ASSERT_MAIN();
    auto isClass = [&](const std::shared_ptr<ui::ViewController>& vc) { return core::ClassRegistry::nameOf(*vc) == className; };
    auto findIn = [&](const std::shared_ptr<ui::NavigationController>& nav) -> std::shared_ptr<ui::ViewController> {
        for (const auto& vc : nav->viewControllers())
            if (isClass(vc))
                return vc;
        return nullptr;
    };
    // Starts from the top controller, which must be a navigation controller; otherwise nothing is
    // popped and null is returned.
    auto current = std::dynamic_pointer_cast<ui::NavigationController>(topViewController());
    while (current) {
        if (auto found = findIn(current)) {
            current->popToViewController(found, animated);
            return found;
        }
        auto presenter = std::dynamic_pointer_cast<ui::NavigationController>(current->presentingViewController());
        // With no presenting navigation controller below, the current stack pops to its root and
        // the answer is null.
        if (!presenter) {
            current->popToRootViewControllerAnimated(animated);
            return nullptr;
        }
        auto found = findIn(presenter);
        // Found on the presenter's top, one animated dismissal is enough. Found deeper, the
        // current controller is dismissed without animation, and the next turn finds the class in
        // the presenter and pops to it.
        if (found && found == presenter->topViewController()) {
            current->dismissViewControllerAnimated(animated);
            return found;
        }
        current->dismissViewControllerAnimated(false);
        current = presenter;
    }
    return nullptr;
}

namespace RouteQuery {

std::optional<std::string> text(const core::ValueMap& query, std::string_view key)
{
    const core::Value& v = core::at(query, key);
    switch (v.type()) {
    case core::Value::Type::Text:
    case core::Value::Type::Integer:
    case core::Value::Type::Real:
        // A number comes back as its text, so 1025 and "1025" read the same.
        return v.text();
    default:
        return std::nullopt;
    }
}

std::optional<int64_t> number(const core::ValueMap& query, std::string_view key)
{
    const core::Value& v = core::at(query, key);
    if (v.type() == core::Value::Type::Integer)
        return v.int64Value();
    if (v.type() != core::Value::Type::Text)
        return std::nullopt;
    const std::string text = v.text();
    int64_t n = 0;
    const char* end = text.data() + text.size();
    // The whole text must parse. "12a" stops early, and a number beyond int64 gives an error, so
    // both give nullopt. from_chars also rejects a leading "+".
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return n;
}

} // namespace RouteQuery

namespace URLAction {

std::shared_ptr<ui::ViewController> open(const std::string& route)
{
    // Defaults to an empty query and an animated open.
    return openWithQuery(route, {});
}

std::shared_ptr<ui::ViewController> openWithQuery(const std::string& route, const core::ValueMap& query)
{
    return openWithQuery(route, query, true);
}

std::shared_ptr<ui::ViewController> openWithQuery(const std::string& route, const core::ValueMap& query, bool animated)
{
    return WNavigator::navigator()->open(route, query, animated);
}

} // namespace URLAction

void WNavigator::openOnNextTurn(WURLAction action)
{
    LM_ASSERT_MAIN();
    // The task is tied to the shared navigator, not to the screen that asked, so it runs even when
    // that screen is gone.
    core::RunLoop::main().post(core::guarded(navigator(), [this, action = std::move(action)] {
        open(action.url, action.query, action.animated);
    }));
}
