#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>
#include <sys/wait.h>

#include "app/Classes/Courses/LMCourseDetailSectionHeaderItem.h"
#include "app/account/PZMYDViewController.h"
#include "app/catalog/LMCategoryListViewController.h"
#include "app/catalog/LMCourseDetailViewController.h"
#include "app/playback/player/LMPlayBackTimeManager.h"
#include "app/frame/AppDelegate.h"
#include "app/frame/LMRootViewController.h"
#include "app/kit/WNavigationController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScreenFrame.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGuard.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "platform/ui/sdl/DisplayWindow.h"
#include "demo/DemoPlatform.h"
#include "testing/DemoTapClient.h"
#include "testing/Fresh.h"
#include "testing/KeyTaps.h"
#include "testing/UIDriver.h"
#include "testing/VirtualDisplay.h"

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Under the leak checker: SDL's desktop services (D-Bus, opened and dropped by libraries SDL
// loads itself) leave allocations with no usable stack, which no suppression can name. The
// input translation these tests drive is leak-checked in ui_tests.
extern "C" const char* __lsan_default_options()
{
    return "detect_leaks=0";
}

namespace {

// These run on the real clock: a sanitizer build on a busy machine needs far longer than a person.
constexpr core::Seconds kPatience = 60;

lmtest::VirtualDisplay& server()
{
    static lmtest::VirtualDisplay x;
    return x;
}

// The pixels of the real window as the X server holds them, as an opaque image.
std::shared_ptr<ui::Image> grabWindow(unsigned long window, int width, int height)
{
    Display* dpy = XOpenDisplay(server().display.c_str());
    if (!dpy)
        return nullptr;
    XImage* image = XGetImage(dpy, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    std::shared_ptr<ui::Image> out;
    if (image) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_surface_flush(surface);
        auto* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                row[x] = 0xff000000u | uint32_t((p & image->red_mask) >> 16 << 16) | uint32_t((p & image->green_mask) >> 8 << 8) |
                         uint32_t(p & image->blue_mask);
            }
        }
        cairo_surface_mark_dirty(surface);
        out = ui::Image::fromSurface(surface, 1);
        XDestroyImage(image);
    }
    XCloseDisplay(dpy);
    return out;
}

// Pixels whose colour differs by more than a rounding step, the second image laid over black.
int64_t differingPixels(const ui::Image& a, const ui::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return -1;
    cairo_surface_flush(a.surface());
    cairo_surface_flush(b.surface());
    const auto* da = cairo_image_surface_get_data(a.surface());
    const auto* db = cairo_image_surface_get_data(b.surface());
    const int sa = cairo_image_surface_get_stride(a.surface()), sb = cairo_image_surface_get_stride(b.surface());
    int64_t differing = 0;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        const auto* ra = reinterpret_cast<const uint32_t*>(da + size_t(y) * size_t(sa));
        const auto* rb = reinterpret_cast<const uint32_t*>(db + size_t(y) * size_t(sb));
        for (int x = 0; x < a.pixelWidth(); ++x) {
            // Premultiplied colour over black is the colour bytes themselves.
            for (int shift = 0; shift < 24; shift += 8) {
                if (std::abs(int((ra[x] >> shift) & 0xff) - int((rb[x] >> shift) & 0xff)) > 2) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return differing;
}

// What a window manager sends when the person clicks the close button.
bool askToClose(unsigned long window)
{
    Display* dpy = XOpenDisplay(server().display.c_str());
    if (!dpy)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(dpy, window, False, NoEventMask, &event) != 0;
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return sent;
}

// A real window on the virtual X server, for fixtures built on Base (a fresh process, or the
// client signed in on the demo platform); every test skips when the server does not run.
template <class Base>
class OnDisplay : public Base {
protected:
    static void SetUpTestSuite()
    {
        if (server().pid == 0 && server().failure.empty())
            server().start();
        if (server().failure.empty())
            setenv("DISPLAY", server().display.c_str(), 1);
    }
    static void TearDownTestSuite() { server().stop(); }

    void SetUp() override
    {
        Base::SetUp();
        if (!server().failure.empty())
            GTEST_SKIP() << server().failure;
    }

    std::unique_ptr<ui::DisplayWindow> openDisplay(std::function<void()> onClose = {})
    {
        ui::DisplayWindow::Options options;
        options.position = ui::Point{0, 0};
        options.onClose = std::move(onClose);
        std::string error;
        auto display = ui::DisplayWindow::open(options, &error);
        EXPECT_TRUE(display) << error;
        if (display) {
            EXPECT_NE(display->nativeWindowId(), 0u);
            EXPECT_EQ(display->pixelWidth(), 750);
            EXPECT_EQ(display->pixelHeight(), 1334);
        }
        return display;
    }

    // Real X input, sent by a separate client to the window (coordinates in the window's pixels).
    void xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{"xdotool"};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_EQ(lmtest::runProgram(all), 0) << "xdotool is not installed (scripts/setup installs it)";
    }
    void clickAt(const ui::DisplayWindow& display, ui::Point point, int button = 1)
    {
        const auto px = [&](double v) { return std::to_string(int(v * display.scale())); };
        xdotool({"mousemove", "--sync", "--window", std::to_string(display.nativeWindowId()), px(point.x), px(point.y), "click",
                 std::to_string(button)});
    }
    static ui::Point centre(const std::shared_ptr<ui::View>& view) { return view->convertRect(view->bounds(), nullptr).center(); }
};

class DisplayWindowTest : public OnDisplay<lmtest::Fresh> {
protected:
    // A white window holding the views, made key and shown in a real window whose closing leaves
    // the application alone, its first frame drawn, so that the next frame draws only what the
    // test changes. The display is null when none opened.
    struct Shown {
        std::unique_ptr<ui::DisplayWindow> display;
        lmtest::UIDriver ui; // holds the window
    };
    Shown showOnDisplay(const std::vector<std::shared_ptr<ui::View>>& views)
    {
        auto window = std::make_shared<ui::Window>();
        window->setBackgroundColor(ui::Color::white());
        for (const auto& view : views)
            window->addSubview(view);
        window->makeKeyAndVisible();
        Shown shown{openDisplay([] {}), lmtest::UIDriver(window)};
        if (shown.display) {
            shown.ui.playFramesUntilIdle(kPatience);
            shown.display->present();
        }
        return shown;
    }
};

} // namespace

// The whole client on the demo platform in a real window: a click on a course card opens it,
// the real window shows what writePNG draws, the back button and Escape go back, the wheel scrolls.
TEST_F(DisplayWindowTest, RealClicksOpenACourseAndGoBackAndTheWindowShowsTheScreen)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    auto app = std::make_shared<AppDelegate>();
    ASSERT_TRUE(ui::Application::shared().launch(app));
    lmtest::UIDriver ui(app->window());
    ui.playFramesUntilIdle(kPatience);
    ASSERT_TRUE(ui.tapText("立即体验")); // the first launch's guide
    ui.playFramesUntilIdle(kPatience);
    auto stack = std::dynamic_pointer_cast<WNavigationController>(app->window()->rootViewController());
    ASSERT_TRUE(stack);

    auto display = openDisplay();
    ASSERT_TRUE(display);
    auto top = [&] { return stack->topViewController(); };
    auto card = ui.findText("雅思7分冲刺精品班");
    ASSERT_TRUE(card);
    lmtest::UIDriver::lookBeforeTouching(); // a look at discover before the click
    clickAt(*display, centre(card));
    ASSERT_TRUE(ui.playFramesUntil([&] { return std::dynamic_pointer_cast<LMCourseDetailViewController>(top()) != nullptr; }, kPatience));
    ASSERT_TRUE(ui.playFramesUntilIdle(kPatience));

    // A screenshot of the real window against the drawing of the same screen.
    display->present();
    const auto here = std::filesystem::current_path();
    ASSERT_TRUE(ui.writePNG(here / "display-written-detail.png"));
    auto written = ui::Image::fromFile(here / "display-written-detail.png");
    auto shown = grabWindow(display->nativeWindowId(), display->pixelWidth(), display->pixelHeight());
    ASSERT_TRUE(written && shown);
    EXPECT_TRUE(shown->writePNG(here / "display-window-detail.png"));
    const int64_t differing = differingPixels(*shown, *written);
    EXPECT_GE(differing, 0) << "same size";
    EXPECT_LE(differing, int64_t(display->pixelWidth()) * display->pixelHeight() / 1000) << "the window shows the screen";

    // The back button in the bar.
    std::shared_ptr<ui::Button> back;
    for (auto& b : ui.findAll<ui::Button>())
        if (const auto r = b->convertRect(b->bounds(), nullptr); r.maxX() <= 80 && r.y() >= 0 && r.maxY() <= 70)
            back = b;
    ASSERT_TRUE(back) << ui.dumpTree();
    clickAt(*display, centre(back));
    ASSERT_TRUE(ui.playFramesUntil([&] { return std::dynamic_pointer_cast<LMRootViewController>(top()) != nullptr; }, kPatience));
    ASSERT_TRUE(ui.playFramesUntilIdle(kPatience));

    // Again, after a look at discover, and Escape, as a key the window gets while the pointer is
    // over it.
    lmtest::UIDriver::lookBeforeTouching();
    clickAt(*display, centre(ui.findText("雅思7分冲刺精品班")));
    ASSERT_TRUE(ui.playFramesUntil([&] { return std::dynamic_pointer_cast<LMCourseDetailViewController>(top()) != nullptr; }, kPatience));
    ASSERT_TRUE(ui.playFramesUntilIdle(kPatience));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(ui.playFramesUntil([&] { return std::dynamic_pointer_cast<LMRootViewController>(top()) != nullptr; }, kPatience));
    ASSERT_TRUE(ui.playFramesUntilIdle(kPatience));

    // Wheel down over the list (the tallest scroll view on screen).
    std::shared_ptr<ui::ScrollView> list;
    for (auto& s : ui.findAll<ui::ScrollView>())
        if (!list || s->bounds().height() > list->bounds().height())
            list = s;
    ASSERT_TRUE(list);
    const double before = list->contentOffset().y;
    clickAt(*display, {187, 500}, 5);
    EXPECT_TRUE(ui.playFramesUntil([&] { return list->contentOffset().y > before; }, kPatience));
}

// Closing ends the application in order and stops the loop; the defaults reach their file.
TEST_F(DisplayWindowTest, ClosingTheWindowTerminatesTheApplicationAndSavesDefaults)
{
    auto window = std::make_shared<ui::Window>();
    window->setBackgroundColor(ui::Color::white());
    window->makeKeyAndVisible();
    std::vector<std::string> order;
    std::vector<core::Subscription> observing;
    for (const auto& name : {ui::ApplicationDidEnterBackgroundNotification, ui::ApplicationWillTerminateNotification})
        observing.push_back(core::NotificationCenter::defaultCenter().addObserver(name, nullptr, [&](const core::Notification& n) {
            order.push_back(n.name);
            if (n.name == ui::ApplicationWillTerminateNotification)
                core::UserDefaults::standard().setBool(true, "SavedAtExit");
        }));

    auto display = openDisplay();
    ASSERT_TRUE(display);
    ASSERT_TRUE(askToClose(display->nativeWindowId()));
    lmtest::UIDriver ui(window);
    ASSERT_TRUE(ui.playFramesUntil([&] { return display->isClosed(); }, kPatience));

    EXPECT_EQ(order, (std::vector<std::string>{ui::ApplicationDidEnterBackgroundNotification, ui::ApplicationWillTerminateNotification}));
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Background);
    core::UserDefaults saved(core::UserDefaults::standard().path());
    EXPECT_TRUE(saved.boolForKey("SavedAtExit"));
}

// A frame goes out only after something changed, and only the tiles that changed.
TEST_F(DisplayWindowTest, OnlyTheTilesThatChangedReachTheWindow)
{
    auto spot = std::make_shared<ui::View>(ui::Rect{10, 10, 20, 20});
    spot->setBackgroundColor(ui::Color::white());
    auto [display, ui] = showOnDisplay({spot});
    ASSERT_TRUE(display);
    const int frames = display->stats().frames;
    EXPECT_FALSE(display->present()) << "nothing changed";
    EXPECT_EQ(display->stats().frames, frames);

    // Changes happen on the loop's turns (a tap, a reply); the turn after draws them.
    loop().post([&] { spot->setBackgroundColor(ui::Color::black()); });
    ui.playFramesUntilIdle(kPatience);
    display->present(); // at once, not at the next refresh
    EXPECT_GT(display->stats().lastChangedPixels, 0);
    EXPECT_LE(display->stats().lastChangedPixels, 2 * ui::DisplayWindow::kTile * ui::DisplayWindow::kTile);
    auto shown = grabWindow(display->nativeWindowId(), display->pixelWidth(), display->pixelHeight());
    ASSERT_TRUE(shown);
    EXPECT_LT(shown->pixel(40, 40).r, 0.01) << "the spot is black on the real window";
    EXPECT_GT(shown->pixel(100, 100).r, 0.99);
}

// Turns that run tasks and timers but change nothing on screen draw no frame; a change draws one.
// A loop with nothing to do sleeps without limit, and a click on the window wakes it.
TEST_F(DisplayWindowTest, TurnsThatChangeNothingDrawNothingAndAClickWakesTheSleepingLoop)
{
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::Rect{100, 100, 120, 60});
    button->setBackgroundColor(ui::Color::black());
    int taps = 0;
    button->addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++taps; });
    auto [display, ui] = showOnDisplay({button});
    ASSERT_TRUE(display);
    const int frames = display->stats().frames;

    for (int i = 0; i < 5; ++i)
        loop().post([] {});
    auto timer = core::Timer::schedule(0, false, [](core::Timer&) {});
    ui.playFramesUntilIdle(kPatience);
    loop().runOnce(0);
    display->present();
    EXPECT_EQ(display->stats().frames, frames) << "nothing changed, nothing drawn";

    loop().post([&] { button->setAlpha(0.5); });
    ui.playFramesUntilIdle(kPatience);
    display->present();
    EXPECT_EQ(display->stats().frames, frames + 1);

    // Without the watcher the wait below would last an hour.
    clickAt(*display, centre(button));
    while (taps == 0)
        loop().runOnce(3600);
    EXPECT_EQ(taps, 1);
}

namespace {
// A view whose content is one colour, changed through setNeedsDisplay only (as a video picture).
class Swatch : public ui::View {
public:
    using ui::View::View;
    void setColour(const ui::Color& colour)
    {
        m_colour = colour;
        setNeedsDisplay();
    }
    void drawRect(ui::GraphicsContext& ctx, const ui::Rect& rect) override
    {
        ctx.setFillColor(m_colour);
        ctx.fillRect(rect);
    }

private:
    ui::Color m_colour = ui::Color::white();
};
} // namespace

// New content in one view redraws only its part of the window (the rest stays as drawn); a change
// of geometry redraws everything.
TEST_F(DisplayWindowTest, AViewRedrawingItsContentRedrawsOnlyItsPart)
{
    auto swatch = std::make_shared<Swatch>(ui::Rect{20, 20, 40, 30});
    auto [display, ui] = showOnDisplay({swatch});
    ASSERT_TRUE(display);
    const int64_t whole = int64_t(display->pixelWidth()) * display->pixelHeight();
    EXPECT_EQ(display->stats().lastDrawnPixels, whole);

    loop().post([&] { swatch->setColour(ui::Color::black()); });
    ui.playFramesUntilIdle(kPatience);
    display->present();
    const double s = display->scale();
    EXPECT_GT(display->stats().lastDrawnPixels, int64_t(40 * 30 * s * s));
    EXPECT_LE(display->stats().lastDrawnPixels, int64_t(44 * 34 * s * s) + 1);
    // Nor is the rest compared with what the window shows: only the four tiles under the part drawn.
    EXPECT_GT(display->stats().lastComparedPixels, 0);
    EXPECT_LE(display->stats().lastComparedPixels, 4 * ui::DisplayWindow::kTile * ui::DisplayWindow::kTile);
    auto shown = grabWindow(display->nativeWindowId(), display->pixelWidth(), display->pixelHeight());
    ASSERT_TRUE(shown);
    EXPECT_LT(shown->pixel(int(40 * s), int(35 * s)).r, 0.01) << "the new content is on the window";
    EXPECT_GT(shown->pixel(int(100 * s), int(100 * s)).r, 0.99) << "the rest is as it was";

    loop().post([&] { swatch->setFrame({200, 200, 40, 30}); });
    ui.playFramesUntilIdle(kPatience);
    display->present();
    EXPECT_EQ(display->stats().lastDrawnPixels, whole);
    shown = grabWindow(display->nativeWindowId(), display->pixelWidth(), display->pixelHeight());
    ASSERT_TRUE(shown);
    EXPECT_GT(shown->pixel(int(40 * s), int(35 * s)).r, 0.99) << "the old place is cleared";
    EXPECT_LT(shown->pixel(int(220 * s), int(215 * s)).r, 0.01);
}

// A list scrolling out of sight (the discover banner turning under the first launch's guide) draws
// no frame, on any turn of its animation; shown again it is drawn as it stands.
TEST_F(DisplayWindowTest, AScrollOutOfSightDrawsNoFrame)
{
    auto holder = std::make_shared<ui::View>(ui::Rect{0, 100, 375, 145});
    auto list = std::make_shared<ui::ScrollView>(holder->bounds());
    list->setContentSize({375 * 3, 145});
    for (int page = 0; page < 3; ++page) {
        auto swatch = std::make_shared<Swatch>(ui::Rect{375.0 * page, 0, 375, 145});
        swatch->setColour(page == 1 ? ui::Color::black() : ui::Color::white());
        list->addSubview(swatch);
    }
    holder->addSubview(list);
    holder->setHidden(true);
    auto [display, ui] = showOnDisplay({holder});
    ASSERT_TRUE(display);
    const int frames = display->stats().frames;

    loop().post([&] { list->setContentOffset({375, 0}, true); });
    ASSERT_TRUE(ui.playFramesUntil([&] { return list->contentOffset().x == 375; }, kPatience));
    ui.playFramesUntilIdle(kPatience);
    display->present();
    EXPECT_EQ(display->stats().frames, frames) << "nothing in sight moved";

    loop().post([&] { holder->setHidden(false); });
    ui.playFramesUntilIdle(kPatience);
    display->present();
    auto shown = grabWindow(display->nativeWindowId(), display->pixelWidth(), display->pixelHeight());
    ASSERT_TRUE(shown);
    const double s = display->scale();
    EXPECT_LT(shown->pixel(int(187 * s), int(170 * s)).r, 0.01) << "the second page shows";
}

namespace {

using View = std::shared_ptr<ui::View>;

// Premultiplied ARGB pixels, one row after the other.
struct Pixels {
    const uint32_t* data = nullptr;
    int width = 0, height = 0, stride = 0; // stride in pixels
    uint32_t at(int x, int y) const { return data[size_t(y) * size_t(stride) + size_t(x)]; }
};
Pixels pixelsOf(const ui::Image& image)
{
    cairo_surface_flush(image.surface());
    return {reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image.surface())), image.pixelWidth(), image.pixelHeight(),
            cairo_image_surface_get_stride(image.surface()) / 4};
}

// Pixels of a part of b (in b's pixels) whose colour differs by more than `tolerance` from the
// part of a at `from`.
int64_t differingIn(const Pixels& a, ui::Point from, const Pixels& b, const ui::Rect& part, int tolerance = 2)
{
    int64_t differing = 0;
    for (int y = 0; y < int(part.height()); ++y)
        for (int x = 0; x < int(part.width()); ++x) {
            const uint32_t pa = a.at(int(from.x) + x, int(from.y) + y), pb = b.at(int(part.x()) + x, int(part.y()) + y);
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((pa >> shift) & 0xff) - int((pb >> shift) & 0xff)) > tolerance) {
                    ++differing;
                    break;
                }
        }
    return differing;
}

// The view's place in the window's pixels.
ui::Rect pixelRect(const View& view, double scale)
{
    const ui::Rect r = view->convertRect(view->bounds(), nullptr);
    return {std::round(r.x() * scale), std::round(r.y() * scale), std::round(r.width() * scale), std::round(r.height() * scale)};
}

// The strip of a course's detail: the tab titled so, and the title of the chosen one.
View stripTab(const lmtest::UIDriver& ui, const std::string& title)
{
    if (auto strip = ui.find<LMCourseDetailSectionHeaderCell>())
        for (const auto& button : strip->buttons())
            if (lmtest::UIDriver::textOf(*button) == title)
                return button;
    return nullptr;
}
std::string chosenTab(const lmtest::UIDriver& ui)
{
    auto strip = ui.find<LMCourseDetailSectionHeaderCell>();
    auto item = strip ? std::dynamic_pointer_cast<LMCourseDetailSectionHeaderItem>(strip->tableViewCellItem()) : nullptr;
    if (!item || item->selectedIndex.get() < 0 || size_t(item->selectedIndex.get()) >= strip->buttons().size())
        return "";
    return lmtest::UIDriver::textOf(*strip->buttons()[size_t(item->selectedIndex.get())]);
}

// The survey's answer row titled so.
std::shared_ptr<PZSatisfyTableCell> surveyRow(const lmtest::UIDriver& ui, const std::string& title)
{
    for (const auto& row : ui.findAll<PZSatisfyTableCell>())
        if (row->titleLabel()->text() == title)
            return row;
    return nullptr;
}

// The client signed in on the demo platform, in a real window, clicked through the X server with
// a person's gaps. The loop runs on the real clock, so the window's rule times the clicks as they
// come; each row compares what the window shows with what the client draws.
class DisplayTapTest : public OnDisplay<demotap::ClientTest> {
protected:
    // The bands the gaps between a row's clicks, as the window saw them, must fall in: inside a
    // burst, with room either way for a slow frame or two of a loaded machine (CI runs the
    // sanitized client beside other tests), so a band missed says the row proved nothing.
    struct Band {
        core::Seconds low, high;
    };

    bool onRealClock() const override { return true; }

    void SetUp() override
    {
        OnDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        display = openDisplay();
        ASSERT_TRUE(display);
        ASSERT_TRUE(client.settle());
    }
    void TearDown() override
    {
        display.reset();
        OnDisplay::TearDown();
    }

    // A click at a point of the screen; answers once the window has handled it, else false
    // after the watchdog.
    bool click(ui::Point point)
    {
        const core::Seconds before = ui::TapGuard::shared().lastTouchAt();
        clickAt(*display, point);
        return ui.playFramesUntil([&] { return ui::TapGuard::shared().lastTouchAt() > before; }, kPatience);
    }
    bool click(const View& view) { return view && click(centre(view)); }

    // A person looks at what came before clicking on: past the open burst, and for longer than a
    // screen takes to come and be seen (a burst that begins sooner still counts it as coming).
    void look()
    {
        lmtest::UIDriver::lookBeforeTouching();
        const core::Seconds until = core::now() + kLook;
        ui.playFramesUntil([&] { return core::now() >= until; }, kPatience);
    }
    static constexpr core::Seconds kLook = 1.5;

    // Clicks at the points, the first after a look, each next `gap` after the one before: one run
    // of xdotool times them on the X side, so a busy loop here delays none. The loop runs
    // meanwhile, and each click the window handles is told to `handled` with its number. The
    // gaps as the window saw them (a touch's end to the next one's start) go to `seen`; false
    // when xdotool fails or the window does not handle every click within the watchdog.
    bool clicks(const std::vector<ui::Point>& points, core::Seconds gap, std::vector<core::Seconds>& seen,
                const std::function<void(size_t)>& handled = {})
    {
        std::vector<std::string> args{"xdotool"};
        const auto px = [&](double v) { return std::to_string(int(v * display->scale())); };
        for (size_t i = 0; i < points.size(); ++i) {
            if (i > 0)
                args.insert(args.end(), {"sleep", std::to_string(gap)});
            args.insert(args.end(), {"mousemove", "--window", std::to_string(display->nativeWindowId()), px(points[i].x), px(points[i].y), "click", "--delay", "0", "1"});
        }
        look();
        pid_t pid = 0;
        if (lmtest::runProgram(args, &pid) != 0)
            return false;
        // A click is a touch's beginning and end a few milliseconds apart; the next one comes a gap later.
        std::vector<std::pair<core::Seconds, core::Seconds>> touches; // first and last activity of each
        core::Seconds last = ui::TapGuard::shared().lastTouchAt();
        int status = -1;
        bool exited = false;
        const bool all = ui.playFramesUntil(
            [&] {
                if (const core::Seconds at = ui::TapGuard::shared().lastTouchAt(); at != last) {
                    last = at;
                    if (touches.empty() || at - touches.back().second > gap / 2) {
                        touches.emplace_back(at, at);
                        if (handled)
                            handled(touches.size() - 1);
                    } else {
                        touches.back().second = at;
                    }
                }
                exited = exited || waitpid(pid, &status, WNOHANG) == pid;
                return exited && touches.size() >= points.size();
            },
            kPatience);
        if (!exited)
            waitpid(pid, &status, 0);
        for (size_t i = 1; i < touches.size(); ++i)
            seen.push_back(touches[i].first - touches[i - 1].second);
        EXPECT_EQ(touches.size(), points.size()) << "clicks the window told apart";
        return all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    void expectInside(const std::vector<core::Seconds>& gaps, Band band)
    {
        for (const core::Seconds gap : gaps) {
            EXPECT_GE(gap, band.low) << "the clicks came closer than meant";
            EXPECT_LE(gap, band.high) << "the clicks came further apart than meant (a loaded machine)";
        }
    }

    // Once the client is at rest, the pixels of the window that differ from the screen drawn anew.
    int64_t windowDiffersFromTheScreen()
    {
        if (!client.settle())
            return -1;
        display->present();
        ui::ScreenFrame frame(display->pixelWidth(), display->pixelHeight(), display->scale());
        frame.draw(ui::Window::windows(), std::nullopt);
        auto shown = grab();
        if (!shown)
            return -1;
        const Pixels drawn{frame.pixels().data(), frame.width(), frame.height(), frame.width()};
        return differingIn(drawn, {0, 0}, pixelsOf(*shown), {0, 0, double(frame.width()), double(frame.height())});
    }
    void expectTheWindowShowsTheScreen()
    {
        const int64_t differing = windowDiffersFromTheScreen();
        EXPECT_GE(differing, 0) << "the window was grabbed at rest";
        EXPECT_LE(differing, int64_t(display->pixelWidth()) * display->pixelHeight() / 1000) << "the window shows the screen";
    }
    std::shared_ptr<ui::Image> grab() { return grabWindow(display->nativeWindowId(), display->pixelWidth(), display->pixelHeight()); }

    // A lesson of course 1025 entered over the root, its stream (a fake engine's) playing.
    std::shared_ptr<LMLiveViewController> enter(const std::string& route)
    {
        auto screen = std::dynamic_pointer_cast<LMLiveViewController>(URLAction::open(route));
        if (!screen || !ui.playFramesUntil([&] { return client.engines->last() != nullptr; }, kPatience))
            return nullptr;
        auto engine = client.engines->last();
        engine->length = 600;
        engine->reportLoadState(int(media::LoadState::Playable));
        engine->reportPlaybackState(media::PlaybackState::Playing);
        return client.settle() ? screen : nullptr;
    }

    template <class Screen>
    std::shared_ptr<Screen> open(const std::string& route, const core::ValueMap& query = {})
    {
        auto screen = std::dynamic_pointer_cast<Screen>(URLAction::openWithQuery(route, query, false));
        return screen && client.settle() ? screen : nullptr;
    }

    std::unique_ptr<ui::DisplayWindow> display;
};

} // namespace

// Two clicks on the back arrow 0.25 to 0.35 s apart: the first goes back to the zone list, the
// second lands on the zone list's own arrow, which came there during the burst, and takes nothing.
TEST_F(DisplayTapTest, ADoubleClickOnTheBackArrowGoesBackOneScreen)
{
    auto zone = open<LMCategoryListViewController>("lm://category", {{"category", "1"}});
    ASSERT_TRUE(zone);
    auto stack = zone->navigationController();
    ASSERT_TRUE(stack);
    const size_t depth = stack->viewControllers().size();
    auto before = grab();
    ASSERT_TRUE(before);
    View card;
    for (const auto& cell : ui.findAll<ui::TableViewCell>(zone->view()))
        if (const ui::Rect r = cell->convertRect(cell->bounds(), nullptr); !card && r.y() >= 100 && r.maxY() <= 600 && r.height() >= 60)
            card = cell;
    ASSERT_TRUE(card) << ui.dumpTree();
    look();
    ASSERT_TRUE(click(card));
    ASSERT_TRUE(ui.playFramesUntil([] { return demotap::topIs<LMCourseDetailViewController>(); }, kPatience));
    ASSERT_TRUE(client.settle());

    const Band band{0.15, 0.45};
    const View back = client.barButton(true);
    ASSERT_TRUE(back) << ui.dumpTree();
    std::vector<core::Seconds> gaps;
    ASSERT_TRUE(clicks({centre(back), centre(back)}, 0.3, gaps));
    expectInside(gaps, band);
    ASSERT_TRUE(client.settle());
    EXPECT_TRUE(demotap::top() == zone) << ui.dumpTree();
    EXPECT_EQ(stack->viewControllers().size(), depth);
    expectTheWindowShowsTheScreen();
    auto after = grab();
    ASSERT_TRUE(after);
    // Its bar, titled 课程专区, as before the card was clicked (the covers below may be drawn again).
    const Pixels a = pixelsOf(*before), b = pixelsOf(*after);
    EXPECT_EQ(differingIn(a, {0, 0}, b, {0, 0, double(b.width), 64 * display->scale()}), 0) << "the window shows the zone list's bar";
}

// 往期回放 then 课程介绍 0.2 to 0.3 s later: both tabs are of the strip in sight, so the second takes.
TEST_F(DisplayTapTest, TheCourseStripTakesASecondTabClickedSoonAfter)
{
    ASSERT_TRUE(open<LMCourseDetailViewController>("lm://courseDetail", {{"courseId", "1024"}}));
    const Band band{0.1, 0.45};
    std::vector<core::Seconds> gaps;
    const View replays = stripTab(ui, "往期回放"), introduction = stripTab(ui, "课程介绍");
    ASSERT_TRUE(replays && introduction) << ui.dumpTree();
    ASSERT_TRUE(clicks({centre(replays), centre(introduction)}, 0.25, gaps));
    expectInside(gaps, band);
    ASSERT_TRUE(client.settle());
    EXPECT_EQ(chosenTab(ui), "课程介绍") << ui.dumpTree();
    expectTheWindowShowsTheScreen();
}

// A score, then another 0.2 to 0.3 s later: the survey ticks the second, and the window shows the
// first row's box as that of a row never touched.
TEST_F(DisplayTapTest, TheSurveyTakesTheSecondScoreClickedSoonAfter)
{
    ASSERT_TRUE(open<PZMYDViewController>("lm://nps"));
    const Band band{0.1, 0.45};
    auto a = surveyRow(ui, "9分"), b = surveyRow(ui, "7分");
    ASSERT_TRUE(a && b) << ui.dumpTree();
    std::vector<core::Seconds> gaps;
    ASSERT_TRUE(clicks({centre(a), centre(b)}, 0.25, gaps));
    expectInside(gaps, band);
    ASSERT_TRUE(client.settle());
    const auto ticked = [&](const std::string& title) {
        auto row = surveyRow(ui, title);
        auto item = row ? std::dynamic_pointer_cast<PZSatisfyTableCellItem>(row->tableViewCellItem()) : nullptr;
        return item && item->selected();
    };
    EXPECT_FALSE(ticked("9分"));
    EXPECT_TRUE(ticked("7分")) << ui.dumpTree();
    expectTheWindowShowsTheScreen();

    auto shown = grab();
    ASSERT_TRUE(shown);
    const Pixels p = pixelsOf(*shown);
    const double s = display->scale();
    const ui::Rect untouched = pixelRect(surveyRow(ui, "10分(非常满意)")->selectImageView(), s);
    EXPECT_EQ(differingIn(p, untouched.origin, p, pixelRect(surveyRow(ui, "9分")->selectImageView(), s)), 0) << "the first score's box is empty";
    EXPECT_GT(differingIn(p, untouched.origin, p, pixelRect(surveyRow(ui, "7分")->selectImageView(), s)), 0) << "the second score's box is ticked";
}

// In a replay, 回看 then the rate 0.2 to 0.3 s later: two buttons of the bar in sight, and both
// take effect.
TEST_F(DisplayTapTest, BackTenSecondsThenTheRateBothTakeInAReplay)
{
    auto replay = enter("lm://live/1025/102501/1");
    ASSERT_TRUE(replay);
    livetest::Seen seen(*replay);
    ASSERT_FALSE(seen.sideView()->isHidden()) << "a recorded lesson's side bar";
    if (seen.barsHidden()) {
        // They faded while the lesson loaded: a click on the picture brings them back.
        look();
        ASSERT_TRUE(click(seen.playerView()));
        ASSERT_TRUE(ui.playFramesUntil([&] { return !seen.barsHidden(); }, kPatience));
        ASSERT_TRUE(client.settle());
    }
    auto engine = client.engines->last();
    auto counter = LMPlayBackTimeManager::manager();
    counter->setPlayBackTime(100);
    const Band band{0.1, 0.45};
    std::vector<core::Seconds> gaps;
    ASSERT_TRUE(clicks({centre(seen.sideView()->backButton()), centre(seen.sideView()->rateButton())}, 0.25, gaps));
    expectInside(gaps, band);
    ASSERT_TRUE(client.settle());
    // The counter goes on a second at a time from the moment it was set.
    EXPECT_GE(engine->position, 90);
    EXPECT_LT(engine->position, 95) << "回看 went back ten seconds";
    EXPECT_EQ(engine->rate, 1.5f) << "the rate went up a step";
    EXPECT_EQ(seen.sideView()->rateButton()->imageForState(ui::ControlState::Normal), ui::Image::named("15x"));
    expectTheWindowShowsTheScreen();
}

// Typing on the drawn keyboard with clicks 0.3 s apart while the teacher's question comes up where
// the keys were: the question came during the burst onto keys it touched, so none of the clicks
// reaches it (its 退出答题 or an option), and it stays up.
TEST_F(DisplayTapTest, KeysClickedAsTheQuestionComesUpNeverReachIt)
{
    auto live = enter("lm://live/1025/102503/3");
    ASSERT_TRUE(live);
    look();
    ASSERT_TRUE(click(livetest::Seen(*live).chatBar()->textField()));
    ASSERT_TRUE(ui.playFramesUntil([&] { return ui.find<ui::KeyboardPanel>() != nullptr; }, kPatience)) << ui.dumpTree();
    ASSERT_TRUE(client.settle());
    ASSERT_FALSE(demotap::Client::panel()) << "the class's own question came before the typing";

    std::vector<ui::Point> keys;
    for (const char* cap : {"z", "x", "c", "v"}) {
        auto key = lmtest::keyCap(ui, cap);
        ASSERT_TRUE(key) << cap;
        keys.push_back(centre(key));
    }
    std::vector<ui::Point> points;
    for (size_t i = 0; i < 16; ++i)
        points.push_back(keys[i % keys.size()]);
    std::shared_ptr<LMQuestionViewController> panel;
    size_t clicksOnIt = 0;
    const auto handled = [&](size_t i) {
        if (!panel && (panel = demotap::Client::panel()))
            return;
        if (!panel && i >= 2)
            client.teacherSays({{"type", "question"}, {"questionId", "q-typing"}, {"questionContent", {{"num", 4}, {"answers", {"一", "二", "三", "四"}}}}});
        // Where the next click lands.
        if (panel && i + 1 < points.size())
            if (auto hit = ui.window()->hitTest(points[i + 1]); hit && hit->isDescendantOf(panel->view().get()))
                ++clicksOnIt;
    };
    const Band band{0.15, 0.45};
    std::vector<core::Seconds> gaps;
    ASSERT_TRUE(clicks(points, 0.3, gaps, handled));
    expectInside(gaps, band);
    ASSERT_TRUE(client.settle());
    ASSERT_TRUE(panel) << ui.dumpTree();
    EXPECT_GE(clicksOnIt, 3u) << "the question came up under the typing finger";
    EXPECT_TRUE(demotap::Client::panel() == panel) << "退出答题 was clicked unseen";
    EXPECT_EQ(panel->status.get(), LMQuestionStatus::Answering);
    EXPECT_FALSE(demotap::Client::optionPicked(*panel)) << "an option was clicked unseen";
    expectTheWindowShowsTheScreen();
}
