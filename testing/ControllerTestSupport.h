/*
 * Helpers for tests of view controllers and navigation: one shared list of strings collects events
 * in order, both from screens that record their life-cycle callbacks and from a navigation
 * delegate that records what it will show and did show. A test makes one log, hands it to each
 * screen and to the delegate, then drains it with take to compare only the events since the last
 * check. Screens write "name.event" and the delegate writes "willShow name" or "didShow name",
 * where the name is a LoggedScreen's title.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace uitest {

using Log = std::shared_ptr<std::vector<std::string>>;

inline Log makeLog()
{
    return std::make_shared<std::vector<std::string>>();
}

// The log since the last call.
inline std::vector<std::string> take(const Log& log)
{
    // Copied before clearing, so the next take starts from an empty log that other holders keep
    // filling.
    auto out = *log;
    log->clear();
    return out;
}

// Whether the controller's view is in the window now.
inline bool onScreen(const std::shared_ptr<ui::ViewController>& c, const std::shared_ptr<ui::Window>& window)
{
    return c->isViewLoaded() && c->view()->window() == window;
}

// A screen that writes its life cycle to a log as "name.event".
class LoggedScreen : public ui::ViewController {
public:
    LoggedScreen(std::string name, Log log) : m_name(std::move(name)), m_log(std::move(log)) {}
    // Logged when the last owner lets go, so tests can see a screen being released.
    ~LoggedScreen() override { add("destroyed"); }

    std::string title() const override { return m_name; }
    void viewDidLoad() override { add("load"); }
    void viewWillAppear(bool) override { add("willAppear"); }
    void viewDidAppear(bool) override { add("didAppear"); }
    void viewWillDisappear(bool) override { add("willDisappear"); }
    void viewDidDisappear(bool) override { add("didDisappear"); }

    void add(const std::string& event) { m_log->push_back(m_name + "." + event); }

private:
    std::string m_name;
    Log m_log;
};

inline std::shared_ptr<LoggedScreen> screen(const std::string& name, const Log& log)
{
    return std::make_shared<LoggedScreen>(name, log);
}

// Writes what a navigation controller tells its delegate.
struct NavigationLog : ui::NavigationControllerDelegate {
    Log log;
    explicit NavigationLog(Log l) : log(std::move(l)) {}
    void navigationController_willShowViewController(ui::NavigationController&, ui::ViewController& vc, bool) override
    {
        log->push_back("willShow " + vc.title());
    }
    void navigationController_didShowViewController(ui::NavigationController&, ui::ViewController& vc, bool) override
    {
        log->push_back("didShow " + vc.title());
    }
};

} // namespace uitest
