#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/kit/WURLAction.h"
#include "platform/core/Value.h"
#include "platform/ui/URLPatternMap.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

class WNavigationController;

// Posted once the launch screens are shown (the root tabs have appeared).
inline const std::string WLoadingDidFinishNotificationName = "WLoadingDidFinishNotificationName";

// Told by the navigator to make a screen the window's root (the application delegate).
class WNavigatorRootContainer {
public:
    virtual ~WNavigatorRootContainer() = default;
    virtual void navigator_setRootViewController(const std::shared_ptr<ui::ViewController>& controller) = 0;
};

// The application's navigator: resolves "lm://" routes against the route map, creates the
// screen and pushes it on the navigation stack or presents it in a new navigation controller.
// It owns the window. The first route opened (normally "lm://root") makes the root. A screen
// gets one query: the address's own ("lm://courseDetail?courseId=12", decoded) under the one the
// caller passes, whose values win; screens read it through RouteQuery, never the address.
//   WNavigator::navigator()->open("lm://courseDetail", {{"courseId", "12"}}, true);
// Main thread only.
class WNavigator {
public:
    static std::shared_ptr<WNavigator> navigator();

    ui::URLPatternMap& urlMap() { return m_map; }
    void setRootContainer(std::weak_ptr<WNavigatorRootContainer> container) { m_rootContainer = std::move(container); }

    // Opens a route; answers the opened screen, or null when the route resolves to no screen.
    std::shared_ptr<ui::ViewController> open(const std::string& route, const core::ValueMap& query = {}, bool animated = true);
    // Opens the action on the next turn of the main queue, as a selected row does; it still
    // opens when the screen that asked is gone by then.
    void openOnNextTurn(WURLAction action);
    // The screen for an address, created but not shown.
    std::shared_ptr<ui::ViewController> viewControllerForURL(const std::string& url, const core::ValueMap& query = {});
    // The query a screen gets: the address's query (percent-decoded, the first of a repeated key)
    // with the caller's values over it.
    static core::ValueMap mergedQuery(const std::string& url, const core::ValueMap& query);

    std::shared_ptr<ui::Window> window();
    std::shared_ptr<ui::ViewController> rootViewController() const { return m_root; }
    // The controller on top: the top presentation, else the root.
    std::shared_ptr<ui::ViewController> topViewController() const;
    // The screen the user sees: the top of the top navigation stack.
    std::shared_ptr<ui::ViewController> visibleViewController() const;

    void popToRootViewController();
    std::shared_ptr<ui::ViewController> popToViewControllerWithClass(const std::string& className, bool animated);

private:
    ui::URLPatternMap m_map;
    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<ui::ViewController> m_root;
    std::weak_ptr<WNavigatorRootContainer> m_rootContainer;
};

// Typed reads of a route query. Ids come as text from an address and often as numbers from code:
// both read the same ("1025" or 1025).
//   m_courseID = RouteQuery::text(query, "courseId").value_or("");
namespace RouteQuery {
// A text, or a number's digits; nullopt when missing or anything else (a bool, an object, a
// callback, JSON).
std::optional<std::string> text(const core::ValueMap& query, std::string_view key);
// A whole number, given as a number or as a text of digits (a leading "-" allowed); nullopt
// for anything else, a fraction or an out-of-range text included.
std::optional<int64_t> number(const core::ValueMap& query, std::string_view key);
} // namespace RouteQuery

// The route extension of texts: "lm://root".open().
namespace URLAction {
std::shared_ptr<ui::ViewController> open(const std::string& route);
std::shared_ptr<ui::ViewController> openWithQuery(const std::string& route, const core::ValueMap& query);
std::shared_ptr<ui::ViewController> openWithQuery(const std::string& route, const core::ValueMap& query, bool animated);
} // namespace URLAction
