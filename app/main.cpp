// lmcourse: starts the client. With no settings file it starts the embedded demo platform on
// loopback and points every host role at it. --sign-in signs a learner in through the account
// server's mail sign-in before the route opens. --window shows the screen in a desktop window
// driven by mouse and keyboard until it is closed (--scale 1 halves it for small displays).
// The demo's world goes on from one run to the next on the same home; --fresh-world starts anew.
// One process per home: a start on a home in use names the process holding it and stops.
//   lmcourse [--settings FILE] [--sign-in MAIL:PASSWORD] [--open ROUTE] [--screenshot FILE] [--stay]
//            [--window] [--scale PIXELS_PER_POINT] [--fresh-world]
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/DemoServices.h"
#include "app/account/PZLoginViewController.h"
#include "app/Classes/Session/WUser.h"
#include "app/frame/AppDelegate.h"
#include "app/kit/WNavigator.h"
#include "demo/DemoPlatform.h"
#include "platform/core/Heap.h"
#include "platform/core/HomeLock.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Settings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/sdl/DisplayWindow.h"

namespace {

int usage()
{
    std::fputs("usage: lmcourse [--settings FILE] [--sign-in MAIL:PASSWORD] [--open ROUTE] [--screenshot FILE] [--stay]\n"
               "                [--window] [--scale PIXELS_PER_POINT] [--fresh-world]\n",
               stderr);
    return 2;
}

// Signs in as the sign-in screens do: the mail sign-in, the news of it to whatever follows the
// learner (the addresses, the push binding), then the current user from the user status.
bool signIn(const std::string& mail, const std::string& password)
{
    if (auto error = PZAuthServer::sharedInstance()->loginWithUserName(mail, password)) {
        // The description names the refusal; it never holds the password or its digest.
        std::fprintf(stderr, "lmcourse: sign-in failed: %s\n", error->localizedDescription.c_str());
        return false;
    }
    WUser::sharedInstance()->didLogin();
    PZLoginViewController::loadUserStatus();
    return true;
}

struct Options {
    std::optional<std::string> settings, route, screenshot, signInMail, signInPassword;
    bool stay = false, window = false, freshWorld = false;
    double scale = 0;
};

// False on a flag it does not know or a value it cannot take.
bool parseArguments(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--stay" || flag == "--window" || flag == "--fresh-world") {
            (flag == "--stay" ? o.stay : flag == "--window" ? o.window : o.freshWorld) = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (flag == "--sign-in") {
            const auto colon = value.find(':');
            if (colon == std::string::npos || colon == 0)
                return false;
            o.signInMail = value.substr(0, colon);
            o.signInPassword = value.substr(colon + 1);
            // Out of the process's visible command line from here on.
            std::fill(argv[i] + colon + 1, argv[i] + value.size(), '*');
        } else if (flag == "--settings")
            o.settings = value;
        else if (flag == "--open")
            o.route = value;
        else if (flag == "--screenshot")
            o.screenshot = value;
        else if (flag == "--scale") {
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), o.scale);
            if (ec != std::errc() || end != value.data() + value.size() || !(o.scale >= 0.5 && o.scale <= 4))
                return false;
        }
        else
            return false;
    }
    return true;
}

// Points the client at the hosts a settings file names, or starts the demo platform for it.
// False when the settings file cannot be read.
bool startServices(const std::optional<std::string>& settings, bool freshWorld, std::unique_ptr<lmdemo::DemoPlatform>& demo)
{
    if (settings) {
        if (std::string why; !LMSettings::shared().loadOverrides(*settings, &why)) {
            std::fprintf(stderr, "lmcourse: bad settings file %s: %s\n", settings->c_str(), why.c_str());
            return false;
        }
        if (auto ca = LMSettings::shared().text("caFile"); !ca.empty())
            net::setCAFile(ca);
        return true;
    }
    demo = std::make_unique<lmdemo::DemoPlatform>();
    demo->setFreshWorld(freshWorld);
    demo->start();
    useDemoPlatform(*demo);
    return true;
}

// Takes the home for this process until it ends; false, with the holder named, when another
// process has it. Nothing of the home is changed before this.
bool lockHome()
{
    const auto home = core::Paths::home();
    // Never released: static destructors may still write to the home at exit.
    static auto* lock = new core::HomeLock(home);
    if (lock->acquire())
        return true;
    if (!lock->error().empty())
        std::fprintf(stderr, "lmcourse: cannot lock the home %s: %s\n", home.c_str(), lock->error().c_str());
    else
        std::fprintf(stderr,
                     "lmcourse: the home %s is in use by another lmcourse (%s); nothing was changed. Close that one first, "
                     "or start this one on another home (LM_HOME=folder).\n",
                     home.c_str(), lock->holder() > 0 ? ("pid " + std::to_string(lock->holder())).c_str() : "its pid is not written yet");
    return false;
}

bool writeScreenshot(AppDelegate& delegate, const std::string& path)
{
    auto window = delegate.window();
    if (!window || !window->writePNG(path)) {
        std::fprintf(stderr, "lmcourse: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("lmcourse: screen written to %s\n", path.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    core::useCompactHeap();
    // The main loop belongs to this thread: made here, before the demo's server threads run.
    core::RunLoop::main();
    Options options;
    if (!parseArguments(argc, argv, options))
        return usage();
    if (!lockHome())
        return 1;
    std::unique_ptr<lmdemo::DemoPlatform> demo;
    if (!startServices(options.settings, options.freshWorld, demo))
        return 1;

    auto delegate = std::make_shared<AppDelegate>();
    ui::Application::shared().launch(delegate);
    if (options.signInMail && !signIn(*options.signInMail, *options.signInPassword))
        return 1;
    if (options.route) {
        // Launch's own requests (the coin packages among them) land before the route opens.
        core::RunLoop::main().runUntilQuiet(0.5, 15);
        URLAction::open(*options.route);
    }
    // Destroyed before the demo platform: the screen goes before the services behind it.
    std::unique_ptr<ui::DisplayWindow> display;
    if (options.window) {
        std::string error;
        ui::DisplayWindow::Options windowOptions;
        windowOptions.scale = options.scale;
        display = ui::DisplayWindow::open(windowOptions, &error);
        if (!display) {
            std::fprintf(stderr, "lmcourse: cannot open the window: %s\n", error.c_str());
            return 1;
        }
    }
    // Until replies are in and labels drawn; the push connection is not waited for.
    if (options.screenshot || !options.window)
        core::RunLoop::main().runUntilQuiet(0.5, 15);
    if (options.screenshot && !writeScreenshot(*delegate, *options.screenshot))
        return 1;
    // Closing the window ends the application and stops the loop.
    if (options.stay || options.window)
        core::RunLoop::main().run();
    return 0;
}
