#pragma once

#include <memory>
#include <string>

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
// It owns the window. The first route opened (normally "lm://root") makes the root.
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

// The route extension of texts: "lm://root".open().
namespace URLAction {
std::shared_ptr<ui::ViewController> open(const std::string& route);
std::shared_ptr<ui::ViewController> openWithQuery(const std::string& route, const core::ValueMap& query);
std::shared_ptr<ui::ViewController> openWithQuery(const std::string& route, const core::ValueMap& query, bool animated);
} // namespace URLAction
