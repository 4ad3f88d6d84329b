#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/ui/ViewController.h"

// Hooks every screen the navigator opens may override. Screens mix this in; screens that do
// not (plain toolkit controllers) get the defaults through the Navigation functions below.
class WNavigationHooks {
public:
    virtual ~WNavigationHooks() = default;
    // Hides the navigation controller's bar while the screen is shown.
    virtual bool hideNavigationBar() const { return false; }
    // Makes the base screen add a back button that calls dismiss.
    virtual bool autoGenerateBackBarButtonItem() const { return false; }
    virtual bool enableDragBack() const { return true; }
    virtual int navigationBarStyle() const { return 1; }
};

// How the navigator creates a screen for a route: the route initialiser, or an initialiser a
// route pattern names with its path arguments ("lm://live/(initWithCourseID:)/(lesson:)/(subLesson:)").
class WRoutable {
public:
    virtual ~WRoutable() = default;
    virtual void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) {}
    // Answers false when the screen has no such initialiser.
    virtual bool initWithPatternArguments(const std::vector<std::string>& selectors, const std::vector<std::string>& arguments)
    {
        return false;
    }
};

// The navigation extension of every view controller.
namespace Navigation {

bool hideNavigationBar(const ui::ViewController& screen);
bool autoGenerateBackBarButtonItem(const ui::ViewController& screen);
bool enableDragBack(const ui::ViewController& screen);
int navigationBarStyle(const ui::ViewController& screen);

// Pops the screen, or dismisses it when nothing was popped (no navigation controller, or the
// screen is its root). A screen already off its stack (its pop still running) or under another
// screen pops nothing: a close never takes a screen other than its own.
void pzDismissViewControllerAnimated(ui::ViewController& screen, bool animated);
// A screen's own dismiss where it has one, else an animated pzDismissViewControllerAnimated.
void dismiss(ui::ViewController& screen);
// The presenting screen for a stack of fewer than two, else the screen below the top.
std::shared_ptr<ui::ViewController> pz_parentViewController(ui::ViewController& screen);
// Closes the screen itself wherever it sits in its stack, with the screens pushed over it and
// whatever is presented over it; nothing once it is closed.
void closeWithCovers(ui::ViewController& screen);
// Whether the screen is the top of its stack while a finger drags it back from the edge, not yet
// let go: the drag may still put it back.
bool isBeingDraggedAway(const ui::ViewController& screen);
// Whether the screen is the one the learner sees: the top of its stack (or presented on its own)
// with nothing presented over it, and not already leaving (dismissed, told it leaves its stack
// while the stack still lists it, or being dragged away).
bool isOnTop(const ui::ViewController& screen);

} // namespace Navigation
