#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "app/catalog/LMCourseDetailViewController.h"
#include "app/frame/AppDelegate.h"
#include "app/frame/LMRootViewController.h"
#include "app/kit/WNavigationController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/sdl/DisplayWindow.h"
#include "demo/DemoPlatform.h"
#include "testing/Fresh.h"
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

class DisplayWindowTest : public lmtest::Fresh {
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
        Fresh::SetUp();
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
