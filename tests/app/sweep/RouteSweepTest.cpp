#include <cstdlib>
#include <cxxabi.h>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/account/PZLoginViewController.h"
#include "app/frame/AppDelegate.h"
#include "app/kit/WNavigationController.h"
#include "app/kit/WNavigator.h"
#include "demo/DemoPlatform.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/PendingWork.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "testing/DemoRoutes.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

// Every name directly in a folder.
std::set<std::string> entries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

bool inside(const ui::Rect& outer, const ui::Rect& inner)
{
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() && inner.maxY() <= outer.maxY();
}

std::string describe(const ui::View& v)
{
    std::ostringstream out;
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(v).name(), nullptr, nullptr, &status);
    out << (status == 0 && name ? name : typeid(v).name()) << ' ';
    std::free(name);
    out << ui::toString(v.convertRect(v.bounds(), nullptr));
    if (const std::string text = lmtest::UIDriver::textOf(v); !text.empty())
        out << " \"" << text << '"';
    return out.str();
}

// The part of a view that is drawn: its bounds cut by every ancestor that clips, in the
// window's coordinates.
ui::Rect drawnRect(const ui::View& v)
{
    ui::Rect r = v.convertRect(v.bounds(), nullptr);
    for (auto up = v.superview(); up && up->superview(); up = up->superview())
        if (up->clipsToBounds())
            r = r.intersection(up->convertRect(up->bounds(), nullptr));
    return r;
}

// What a person would see wrong on the drawn screen: a one-line label cut short although its
// text fits inside its superview, and views cut by the window's edges.
std::vector<std::string> drawnFaults(const lmtest::UIDriver& ui)
{
    std::vector<std::string> faults;
    const ui::Rect screen = ui.window()->bounds().insetBy(-1, -1);
    std::vector<const ui::View*> outside;
    for (const auto& v : ui.findAll<ui::View>()) {
        if (v.get() == ui.window().get())
            continue;
        const ui::Rect drawn = drawnRect(*v);
        if (drawn.isEmpty())
            continue;
        const bool inOutside = std::any_of(outside.begin(), outside.end(), [&](const ui::View* o) { return v->isDescendantOf(o); });
        // A view parked wholly past an edge (a bar that slides in) shows nothing; one that
        // straddles an edge is cut.
        const bool straddles = !drawn.intersection(ui.window()->bounds()).isEmpty() && !inside(screen, drawn);
        if (!inOutside && straddles) {
            outside.push_back(v.get());
            faults.push_back("drawn outside the window: " + describe(*v));
        }
        auto label = std::dynamic_pointer_cast<ui::Label>(v);
        if (!label || label->numberOfLines() != 1 || label->text().empty() || label->text().find('\n') != std::string::npos ||
            !screen.intersects(drawn))
            continue;
        const double whole = label->sizeThatFits({ui::kUnlimited, ui::kUnlimited}).width;
        const auto layout = label->layout();
        const bool cut = layout->lines().empty() || layout->lines()[0].range.end() < label->text().size();
        if (cut && label->superview() && whole <= label->superview()->bounds().width())
            faults.push_back("cut although it fits its superview (" + std::to_string(int(whole)) + " of " +
                             std::to_string(int(label->superview()->bounds().width())) + " pt): " + describe(*label));
    }
    return faults;
}

// Every text box a person can reach takes the focus when tapped through the window.
std::vector<std::string> inputFaults(lmtest::UIDriver& ui)
{
    std::vector<std::string> faults;
    std::vector<std::shared_ptr<ui::View>> inputs;
    for (const auto& f : ui.findAll<ui::TextField>())
        if (f->isEnabled() && f->isUserInteractionEnabled())
            inputs.push_back(f);
    for (const auto& t : ui.findAll<ui::TextView>())
        if (t->isEditable() && t->isUserInteractionEnabled())
            inputs.push_back(t);
    for (const auto& input : inputs) {
        if (!input->window() || !ui.window()->bounds().contains(drawnRect(*input).center()))
            continue;
        // Covered (a panel, an overlay): not reachable, which the picture shows.
        if (!ui.tap(input))
            continue;
        ui.playFramesUntilIdle();
        if (!input->isFirstResponder())
            faults.push_back("takes no focus when tapped: " + describe(*input));
        ui.window()->endEditing(true);
        ui.playFramesUntilIdle();
    }
    return faults;
}

// Flicks every scroll view a finger can reach (nested ones included, from the middle of each),
// down and then up, ending each drag. Afterwards the loop must be back in its default mode with
// no touch left, and once every timer has had its time, no hint is still up.
std::vector<std::string> gestureFaults(lmtest::UIDriver& ui, core::RunLoop& loop)
{
    std::vector<std::string> faults;
    auto window = ui.window();
    for (const auto& scroll : ui.findAll<ui::ScrollView>()) {
        if (!scroll->window() || !scroll->isUserInteractionEnabled())
            continue;
        const ui::Point from = drawnRect(*scroll).center();
        auto hit = window->hitTest(from);
        if (!window->bounds().contains(from) || !hit || !hit->isDescendantOf(scroll.get()))
            continue;
        for (const double dy : {80.0, -80.0}) {
            window->sendTouch(ui::TouchPhase::Began, from);
            for (int i = 1; i <= 4; ++i) {
                loop.advance(0.01);
                window->sendTouch(ui::TouchPhase::Moved, {from.x, from.y + dy * i / 4});
            }
            window->sendTouch(ui::TouchPhase::Ended, {from.x, from.y + dy});
            if (loop.currentMode() != core::Mode::Default)
                faults.push_back("the loop stays in tracking mode after a flick on " + describe(*scroll));
        }
    }
    if (window->activeTouchCount() != 0)
        faults.push_back("a touch was left open");
    // Replies to the pulls come in; then every hint and deceleration has its time, and a hint
    // still up after that jams the screen.
    ui.playFramesUntil([] { return core::PendingWork::count() == 0; }, 15);
    ui.playFramesUntilIdle(30);
    loop.advance(5);
    ui.playFramesUntilIdle(30);
    if (loop.currentMode() != core::Mode::Default)
        faults.push_back("the loop is not back in its default mode");
    for (const auto& hud : ui.findAll<ui::ProgressHUD>())
        if (hud->isShowing())
            faults.push_back(std::string(hud->mode() == ui::ProgressHUDMode::Text ? "a hint" : "a loading overlay") +
                             " outlives its time: " + hud->labelText() + hud->detailsLabelText());
    return faults;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += "\n  " + l;
    return out;
}

} // namespace

class RouteSweepTest : public lmtest::Fresh {
protected:
    // Replies in, timers and animations run out.
    static void settle(lmtest::UIDriver& ui)
    {
        ui.playFramesUntil([] { return core::PendingWork::count() == 0; }, 15);
        ui.playFramesUntilIdle(30);
    }

    // Back to the root tabs, as a person closing everything would.
    static void closeAll(AppDelegate& app)
    {
        auto root = app.window()->rootViewController();
        while (root->presentedViewController())
            root->presentedViewController()->dismissViewControllerAnimated(false);
        if (auto stack = std::dynamic_pointer_cast<WNavigationController>(root))
            stack->popToRootViewControllerAnimated(false);
    }
};

// Every route of the route maps on the demo platform, signed out and then signed in: each screen
// opens, settles and draws with nothing cut or outside the window, its text boxes take typing,
// and nothing is written outside the app's folders.
TEST_F(RouteSweepTest, EveryRouteOpensAndDrawsSignedOutAndSignedIn)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    // A working folder of the test's own, so a file written by a relative path shows up there.
    const auto work = home() / "work";
    std::filesystem::create_directories(work);
    struct Restore {
        std::filesystem::path cwd = std::filesystem::current_path();
        ~Restore() { std::filesystem::current_path(cwd); }
    } restore;
    std::filesystem::current_path(work);
    const auto homeBefore = entries(home());

    auto app = std::make_shared<AppDelegate>();
    ASSERT_TRUE(ui::Application::shared().launch(app));
    lmtest::UIDriver ui(app->window());
    settle(ui);
    const auto all = lmtest::demoRoutes(demo);
    ASSERT_GT(all.size(), 20u);

    for (const bool signedIn : {false, true}) {
        if (signedIn) {
            const auto learner = demo.learner();
            ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
            PZLoginViewController::loadUserStatus();
            settle(ui);
        }
        for (const auto& [pattern, className, address] : all) {
            SCOPED_TRACE((signedIn ? "signed in: " : "signed out: ") + address);
            const auto screen = WNavigator::navigator()->open(address, {}, false);
            // A class that is not built opens nothing; one that is must open.
            EXPECT_EQ(bool(screen), core::ClassRegistry::isRegistered(className)) << className;
            settle(ui);
            EXPECT_EQ(loop().currentMode(), core::Mode::Default) << "after opening";
            EXPECT_TRUE(ui.writePNG(home() / "sweep.png"));
            const auto drawn = drawnFaults(ui);
            EXPECT_TRUE(drawn.empty()) << joined(drawn);
            const auto inputs = inputFaults(ui);
            EXPECT_TRUE(inputs.empty()) << joined(inputs);
            const auto gestures = gestureFaults(ui, loop());
            EXPECT_TRUE(gestures.empty()) << joined(gestures);
            closeAll(*app);
            settle(ui);
        }
    }

    EXPECT_TRUE(entries(work).empty());
    // The home holds the app's own folders and the drawing; the app made nothing beside them.
    for (const auto& name : entries(home()))
        EXPECT_TRUE(homeBefore.count(name) || name == "Documents" || name == "Library" || name == "tmp" || name == "sweep.png") << name;
}
