/*
 * Exercises View in these areas: hit testing through transforms, subview order and move hooks,
 * autoresizing, frame observers and the responder chain. It also covers deferred layout, Screen
 * defaults restored by ProcessState, the key-window notification, tint inheritance and main-thread
 * checks. The opaque-cover tests check that a frame may start drawing at the last opaque view over
 * the drawn area and still get the same pixels. The last test checks which changes mark damage on
 * the screen. The drawn() helper renders a root through GraphicsContext into a cairo image, so the
 * bytes of different renders can be compared.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/NotificationCenter.h"
#include "platform/core/ProcessState.h"
#include <cairo.h>

#include "platform/ui/Button.h"
#include "platform/ui/DisplayGeneration.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

class ViewTest : public lmtest::Fresh {};

std::shared_ptr<View> box(Rect frame)
{
    return std::make_shared<View>(frame);
}

// Records the move hooks in order.
class HookView : public View {
public:
    using View::View;
    std::vector<std::string> log;

protected:
    // s is null when the view is being removed from its superview.
    void willMoveToSuperview(View* s) override { log.push_back(s ? "willSuper" : "willSuper(null)"); }
    void didMoveToSuperview() override { log.push_back("didSuper"); }
    void willMoveToWindow(Window* w) override { log.push_back(w ? "willWindow" : "willWindow(null)"); }
    void didMoveToWindow() override { log.push_back("didWindow"); }
};

// A bare Responder, used as a view's controller and as the receiver in the thread checks.
class Controller : public Responder {};

// A view drawing a diagonal in its own colour over its background, counting its draws.
class Scribble : public View {
public:
    using View::View;
    int draws = 0;
    // The count lets a test see whether a render visited this view. The stroke runs from the
    // origin to the far corner of the rect passed in.
    void drawRect(GraphicsContext& ctx, const Rect& rect) override
    {
        ++draws;
        ctx.setStrokeColor(Color::hex(0x336699));
        ctx.setLineWidth(3);
        ctx.beginPath();
        ctx.moveTo({0, 0});
        ctx.lineTo({rect.maxX(), rect.maxY()});
        ctx.strokePath();
    }
};

// A view that takes a picture of another view whenever it is redrawn.
class Mirror : public View {
public:
    using View::View;
    std::shared_ptr<View> source;
    std::shared_ptr<Image> taken;
    // Runs when a render finds this view marked for display, so the snapshot is a second render
    // begun in the middle of the first.
    void display() override { taken = source->snapshot(1); }
};

// The root drawn at two pixels a point into bytes: over black as a display draws its frame, or
// from a cover over a surface full of stale magenta.
std::vector<unsigned char> drawn(View& root, View* cover)
{
    // 400 × 200 pixels is the 200 × 100-point root at two pixels a point.
    constexpr int w = 400, h = 200;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // With a cover, nothing under it is painted, so any pixel the cover fails to reach keeps the
    // fill and makes the bytes differ from the uncovered render.
    cairo_set_source_rgb(cr, cover ? 1 : 0, 0, cover ? 1 : 0);
    cairo_paint(cr);
    cairo_scale(cr, 2, 2);
    GraphicsContext ctx(cr);
    // With null, the context draws everything. With a cover, it draws nothing until the render
    // reaches the cover view.
    ctx.skipDrawingUntil(cover);
    root.render(ctx);
    // The cover is in the rendered tree, so drawing must have started by the end.
    EXPECT_TRUE(ctx.reachedDrawingStart());
    cairo_destroy(cr);
    // Flushed before the raw data is read, as cairo requires.
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    // The stride may exceed 4 × w, so the whole buffer of stride × h bytes is copied.
    std::vector<unsigned char> bytes(data, data + size_t(cairo_image_surface_get_stride(surface)) * h);
    cairo_surface_destroy(surface);
    return bytes;
}

} // namespace

TEST_F(ViewTest, HitTestingFollowsTransformsAndSkipsHiddenAndInertViews)
{
    auto root = box({0, 0, 300, 300});
    // A quarter turn about the centre makes the view 50 wide and 100 tall, spanning x 125..175 and
    // y 75..175.
    auto rotated = box({100, 100, 100, 50}); // centre (150, 125)
    rotated->setTransform(AffineTransform::rotation(M_PI / 2));
    root->addSubview(rotated);
    auto scaled = box({0, 0, 40, 40}); // centre (20, 20) scaled 2x: covers 0..40 -> -20..60 on screen
    scaled->setTransform(AffineTransform::scale(2, 2));
    root->addSubview(scaled);
    auto hidden = box({200, 0, 100, 100});
    hidden->setHidden(true);
    root->addSubview(hidden);
    auto inert = box({200, 200, 100, 100});
    inert->setUserInteractionEnabled(false);
    // The child would cover (250, 250), but its inert parent takes the whole subtree out of hit
    // testing.
    inert->addSubview(box({0, 0, 100, 100}));
    root->addSubview(inert);

    struct Case {
        Point p;
        std::shared_ptr<View> expected;
    } cases[] = {
        {{150, 170}, rotated}, // inside only once turned upright: 50 wide, 100 tall about (150, 125)
        {{190, 125}, root},    // inside the unrotated frame, outside the rotated one
        {{55, 55}, scaled},
        {{250, 50}, root},     // hidden view passes the touch down
        {{250, 250}, root},    // so does a view (and its children) taking no touches
        {{350, 10}, nullptr},
    };
    // (350, 10) lies outside the 300-point root, so even the root is not hit.
    for (const auto& c : cases)
        EXPECT_EQ(root->hitTest(c.p), c.expected) << c.p.x << "," << c.p.y;

    // Points convert through the rotation both ways.
    const Point local = rotated->convertPointFrom({150, 170}, root.get());
    EXPECT_NEAR(local.x, 95, 1e-9);
    EXPECT_NEAR(local.y, 25, 1e-9);
    const Point back = rotated->convertPoint(local, root.get());
    EXPECT_NEAR(back.x, 150, 1e-9);
    EXPECT_NEAR(back.y, 170, 1e-9);
    // The frame reports the rotated view's bounding box, 50 × 100.
    const Rect f = rotated->frame();
    EXPECT_NEAR(f.width(), 50, 1e-9);
    EXPECT_NEAR(f.height(), 100, 1e-9);
}

TEST_F(ViewTest, ZOrderOperationsAndMoveHooks)
{
    auto window = std::make_shared<Window>();
    auto parent = box({0, 0, 100, 100});
    auto a = box({}), b = box({}), c = box({});
    parent->addSubview(a);
    parent->addSubview(b);
    // Index 0 is the back, so c goes behind a and b.
    parent->insertSubview(c, 0);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{c, a, b}));
    parent->bringSubviewToFront(c.get());
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{a, b, c}));
    parent->sendSubviewToBack(b.get());
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{b, a, c}));
    // b is already a subview, so this moves it rather than adding it a second time.
    parent->insertSubviewAbove(b, a.get());
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{a, b, c}));
    parent->insertSubviewBelow(c, a.get());
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{c, a, b}));

    auto hooked = std::make_shared<HookView>();
    auto child = std::make_shared<HookView>();
    hooked->addSubview(child);
    // The logs are cleared after child joins hooked, so only the moves below are recorded.
    hooked->log.clear();
    child->log.clear();
    parent->addSubview(hooked);
    // parent is in no window yet, so no window hooks fire.
    EXPECT_EQ(hooked->log, (std::vector<std::string>{"willSuper", "didSuper"}));
    window->addSubview(parent);
    // The window hooks fire for the whole subtree when its ancestor joins a window, which is how
    // child gets its window.
    EXPECT_EQ(hooked->log, (std::vector<std::string>{"willSuper", "didSuper", "willWindow", "didWindow"}));
    EXPECT_EQ(child->window(), window);
    hooked->removeFromSuperview();
    EXPECT_EQ(hooked->log.back(), "didSuper");
    // On removal, child gets willWindow with null, and its didWindow comes after.
    EXPECT_EQ(child->log, (std::vector<std::string>{"willWindow", "didWindow", "willWindow(null)", "didWindow"}));
    EXPECT_EQ(child->window(), nullptr);
    EXPECT_EQ(hooked->superview(), nullptr);
    // The three views from the ordering steps are left; hooked was the fourth.
    EXPECT_EQ(parent->subviews().size(), 3u);

    // A subview moved to another parent leaves the first.
    auto other = box({});
    // Adding a to a new parent takes it out of the first one.
    other->addSubview(a);
    EXPECT_EQ(a->superview(), other);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{c, b}));
    a->setTag(7);
    EXPECT_EQ(other->viewWithTag(7), a);
}

TEST_F(ViewTest, AutoresizingSharesTheChangeAmongFlexibleParts)
{
    auto parent = box({0, 0, 100, 100});
    auto fill = box({10, 10, 80, 80});
    fill->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    auto pinnedRight = box({70, 0, 20, 20});
    pinnedRight->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
    auto centred = box({40, 0, 20, 20});
    centred->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin);
    for (auto& v : {fill, pinnedRight, centred})
        parent->addSubview(v);
    // The parent grows by 100 in width and 50 in height. fill takes both changes, giving 180 ×
    // 130. pinnedRight's only flexible part is its left margin, so x 70 + 100 = 170. centred
    // splits the 100 between two margins, so x 40 + 50 = 90. No view has a flexible vertical
    // margin, so all y values stay.
    parent->setFrame({0, 0, 200, 150});
    EXPECT_EQ(fill->frame(), (Rect{10, 10, 180, 130}));
    EXPECT_EQ(pinnedRight->frame(), (Rect{170, 0, 20, 20}));
    EXPECT_EQ(centred->frame(), (Rect{90, 0, 20, 20}));
}

TEST_F(ViewTest, FrameObserversHearMovesResizesAndTransformsOncePerChange)
{
    auto v = std::make_shared<View>(Rect{0, 0, 100, 50});
    int told = 0, other = 0;
    core::Subscription a = v->observeFrameChanges([&] { ++told; });
    core::Subscription b = v->observeFrameChanges([&] { ++other; });
    // A move and a resize in one call produce one notice, not two.
    v->setFrame({10, 10, 200, 60}); // a move and a resize at once
    EXPECT_EQ(told, 1);
    v->setFrame({10, 10, 200, 60});
    // Setting the same frame again, or moving only the bounds origin, does not notify.
    v->setBounds({{0, 30}, {200, 60}}); // scrolling is no change of frame
    EXPECT_EQ(told, 1);
    v->setCenter({0, 0});
    v->setTransform(AffineTransform::scale(2, 2));
    // The centre move and the transform each notify once.
    EXPECT_EQ(told, 3);
    a.cancel();
    v->setFrame({0, 0, 10, 10});
    EXPECT_EQ(told, 3);
    // Cancelling a leaves b subscribed, so b heard all four changes.
    EXPECT_EQ(other, 4);
}

TEST_F(ViewTest, ResponderChainRunsThroughTheViewController)
{
    auto controller = std::make_shared<Controller>();
    auto root = box({});
    auto screen = box({});
    auto button = box({});
    root->addSubview(screen);
    screen->addSubview(button);
    screen->setViewController(controller);
    EXPECT_EQ(button->nextResponder(), screen);
    EXPECT_EQ(screen->nextResponder(), controller);
    // The root has no superview and no controller, so the chain ends there.
    EXPECT_EQ(root->nextResponder(), nullptr);
    controller.reset();
    // The view does not keep its controller alive, and once the controller is gone the chain goes
    // to the superview.
    EXPECT_EQ(screen->nextResponder(), root);
}

TEST_F(ViewTest, LayoutRunsOnTheNextTurnInAWindowAndOnDemandOutside)
{
    struct Counting : View {
        int passes = 0;
        void layoutSubviews() override { ++passes; }
    };
    auto window = std::make_shared<Window>();
    auto v = std::make_shared<Counting>();
    // The window is not made key here; being in a window is enough for layout to run on the next
    // turn.
    window->addSubview(v);
    loop().runUntilIdle();
    EXPECT_EQ(v->passes, 1);
    v->setNeedsLayout();
    v->setNeedsLayout();
    // Marking twice before a turn still gives one pass.
    EXPECT_EQ(v->passes, 1);
    loop().runUntilIdle();
    EXPECT_EQ(v->passes, 2);
    v->setFrame({0, 0, 10, 10}); // a size change asks for layout
    v->layoutIfNeeded();
    // A size change marks the view for layout, and layoutIfNeeded runs that pass at once.
    EXPECT_EQ(v->passes, 3);
    v->layoutIfNeeded();
    // With nothing marked, layoutIfNeeded does nothing.
    EXPECT_EQ(v->passes, 3);
}

TEST_F(ViewTest, ScreenDefaultsAndResetBetweenTests)
{
    auto& s = Screen::main();
    // Defaults are a 375 × 667-point screen at scale 2.
    EXPECT_EQ(s.bounds(), (Rect{0, 0, 375, 667}));
    EXPECT_EQ(s.scale(), 2);
    s.setSize({320, 480});
    s.setStatusBarStyle(StatusBarStyle::LightContent);
    s.setStatusBarHidden(true);
    s.setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    // A Window takes its bounds from the screen's current size.
    EXPECT_EQ(Window().bounds().size, (Size{320, 480}));
    // resetAll puts back the size and all three status-bar settings.
    core::ProcessState::resetAll();
    EXPECT_EQ(s.size(), (Size{375, 667}));
    EXPECT_EQ(s.statusBarStyle(), StatusBarStyle::Default);
    EXPECT_FALSE(s.isStatusBarHidden());
    EXPECT_EQ(s.statusBarOrientation(), InterfaceOrientation::Portrait);
}

TEST_F(ViewTest, AWindowBecomingKeyIsAnnouncedOnce)
{
    std::vector<const void*> senders;
    auto observation = core::NotificationCenter::defaultCenter().addObserver(WindowDidBecomeKeyNotification, nullptr,
        [&](const core::Notification& n) { senders.push_back(n.sender); });
    auto first = std::make_shared<Window>();
    auto second = std::make_shared<Window>();
    first->makeKeyAndVisible();
    first->makeKeyAndVisible();
    second->makeKeyAndVisible();
    // Making the same window key twice posts only once, and each window that becomes key is the
    // sender of its notice.
    EXPECT_EQ(senders, (std::vector<const void*>{first.get(), second.get()}));
}

TEST_F(ViewTest, TintComesFromTheNearestViewThatHasOneAndControlsFollowItsChanges)
{
    const Color red = Color::hex(0xFF0000), blue = Color::hex(0x0000FF), green = Color::hex(0x09BC64);
    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto middle = std::make_shared<View>(Rect{0, 0, 50, 50});
    auto other = std::make_shared<View>(Rect{0, 0, 50, 50});
    // A System button's title colour follows its tint, which shown() reads.
    auto button = std::make_shared<Button>(ButtonType::System);
    button->setTitle("确定", ControlState::Normal);
    root->addSubview(middle);
    root->addSubview(other);
    middle->addSubview(button);
    auto shown = [&] { return button->titleLabel()->textColor(); };
    EXPECT_EQ(button->tintColor(), Color::systemTint());

    // Before any step, the appearance tint replaces the system tint for every view.
    View::setAppearanceTintColor(green);
    EXPECT_EQ(button->tintColor(), green) << "every view starts from the appearance tint";
    struct Step {
        const char* what;
        std::function<void()> change;
        Color tint;
    } steps[] = {
        {"the root's tint reaches the button", [&] { root->setTintColor(red); }, red},
        {"the nearest view's wins", [&] { middle->setTintColor(blue); }, blue},
        {"a move takes the new superview's", [&] { other->addSubview(button); }, red},
        {"taking a tint away falls back to the next", [&] { root->setTintColor(std::nullopt); }, green},
        {"a view's own wins over all", [&] { button->setTintColor(blue); }, blue},
    };
    // The steps build on one another. In step 3 the button moves under other, which has no tint of
    // its own, so it gets root's red. In step 4 root's tint is removed, so the appearance green
    // comes back.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(button->tintColor(), step.tint);
        EXPECT_EQ(shown(), step.tint);
    }
}

TEST_F(ViewTest, TheFirstResponderBelongsToTheMainThread)
{
#ifdef NDEBUG
    GTEST_SKIP() << "thread checks run in debug builds";
#else
    // The threadsafe style re-runs the test binary for each death check, so the spawned thread
    // dies in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto responder = std::make_shared<Controller>();
    // Both the first-responder query and resignFirstResponder abort with "check failed" when
    // called off the main thread.
    EXPECT_DEATH(std::thread([] { (void)Responder::firstResponder(); }).join(), "check failed");
    EXPECT_DEATH(std::thread([&] { (void)responder->resignFirstResponder(); }).join(), "check failed");
#endif
}

// The cover a frame may be drawn from is the last opaque view over the whole part drawn, also
// through a quarter turn; drawing from it changes no pixel and skips what lies under it.
TEST_F(ViewTest, AFrameDrawnFromItsOpaqueCoverHasTheSamePixelsAndSkipsWhatIsUnder)
{
    const auto toDevice = AffineTransform::scale(2, 2);
    const Rect whole{0, 0, 400, 200};
    auto root = box({0, 0, 200, 100});
    root->setBackgroundColor(Color::white());
    auto under = std::make_shared<Scribble>(Rect{0, 0, 200, 100});
    under->setBackgroundColor(Color::hex(0xff0000));
    // Full screen: a portrait-shaped view turned a quarter over the landscape root.
    auto turned = box({50, -50, 100, 200});
    // The 100 × 200 frame centred at (100, 50) turns into 200 × 100 over x 0..200 and y 0..100,
    // the whole root, which is 400 × 200 in device pixels.
    turned->setTransform(AffineTransform::rotation(M_PI / 2));
    auto picture = std::make_shared<Scribble>(Rect{0, 0, 100, 200});
    picture->setBackgroundColor(Color::hex(0x0000ff));
    picture->layer().setBorderWidth(2);
    picture->layer().setBorderColor(Color::hex(0x00ff00));
    turned->addSubview(picture);
    auto tint = box({10, 10, 50, 50});
    tint->setBackgroundColor(Color::hex(0x00ff00, 0.5));
    auto badge = box({150, 10, 20, 20});
    badge->setBackgroundColor(Color::hex(0xffff00));
    for (const auto& view : {std::static_pointer_cast<View>(under), turned, tint, badge})
        root->addSubview(view);

    // picture fills turned and has an opaque blue background; a border of full alpha keeps it
    // opaque, and tint's half alpha keeps tint from counting as a cover.
    EXPECT_EQ(root->opaqueCover(toDevice, whole), picture.get());
    // badge spans points 150..170 × 10..30, which is device 300..340 × 20..60, exactly the rect
    // asked about. It was added after picture, so it wins.
    EXPECT_EQ(root->opaqueCover(toDevice, {300, 20, 40, 40}), badge.get()) << "the last one over the part drawn";
    const auto plain = drawn(*root, nullptr);
    const int before = under->draws;
    // Rendering from the cover gives the same bytes as the full render, and under's draw count
    // stays the same.
    EXPECT_EQ(drawn(*root, picture.get()), plain);
    EXPECT_EQ(under->draws, before) << "the view under the cover is not drawn";

    // What does not cover opaquely, or hides what it holds, gives the cover back to the view under.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> cases = {
        {"rounded corners", [&](bool on) { picture->layer().setCornerRadius(on ? 4 : 0); }},
        {"a see-through background", [&](bool on) { picture->setBackgroundColor(Color::hex(0x0000ff, on ? 0.9 : 1)); }},
        {"a faded ancestor", [&](bool on) { turned->setAlpha(on ? 0.5 : 1); }},
        {"hidden", [&](bool on) { picture->setHidden(on); }},
        {"an ancestor clipping to less", [&](bool on) {
             // A 150-point-tall clipped bounds leaves part of the root uncovered.
             turned->setBounds(on ? Rect{0, 0, 100, 150} : Rect{0, 0, 100, 200});
             turned->setClipsToBounds(on);
         }},
        {"a rounded ancestor clipping to its shape", [&](bool on) {
             turned->layer().setCornerRadius(on ? 8 : 0);
             turned->setClipsToBounds(on);
         }},
        {"a turn that is not a quarter", [&](bool on) { turned->setTransform(AffineTransform::rotation(on ? 1.0 : M_PI / 2)); }},
    };
    // Each case is turned on, cover falls back to under, which is an opaque red view over the
    // whole root, and that render still matches. Turning the case off gives picture back.
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        change(true);
        View* cover = root->opaqueCover(toDevice, whole);
        EXPECT_EQ(cover, under.get());
        EXPECT_EQ(drawn(*root, cover), drawn(*root, nullptr));
        change(false);
        EXPECT_EQ(root->opaqueCover(toDevice, whole), picture.get());
    }
}

// A view under the cover redrawn during the frame renders another view on its own: that render
// is no part of the frame's skip and draws in full.
TEST_F(ViewTest, ARenderBegunWhileAFrameSkipsToItsCoverDrawsInFull)
{
    auto root = box({0, 0, 200, 100});
    auto mirror = std::make_shared<Mirror>(Rect{0, 0, 200, 100});
    mirror->source = box({0, 0, 10, 10});
    mirror->source->setBackgroundColor(Color::hex(0xff0000));
    auto cover = box({0, 0, 200, 100});
    cover->setBackgroundColor(Color::white());
    root->addSubview(mirror);
    root->addSubview(cover);
    // cover is the last opaque view over the whole frame, so mirror lies under it.
    ASSERT_EQ(root->opaqueCover(AffineTransform::scale(2, 2), {0, 0, 400, 200}), cover.get());
    // The mirror is marked for display, so its display() runs during the render even though its
    // drawing is skipped.
    mirror->setNeedsDisplay();
    drawn(*root, cover.get());
    ASSERT_TRUE(mirror->taken);
    // At scale 1, pixel (5, 5) of the 10 × 10 source is its red background, which shows that the
    // snapshot was not skipped.
    EXPECT_EQ(mirror->taken->pixel(5, 5), Color::hex(0xff0000));
}

namespace {

// A hidden bar's clock keeps ticking in full screen, but what a view out of sight does changes
// nothing on the screen: only showing it again does. A reordering of views in sight does.
TEST_F(ViewTest, ChangesOutOfSightMarkNothingOnTheScreen)
{
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto bar = box({0, 600, 375, 67});
    auto label = std::make_shared<Label>(Rect{10, 10, 100, 20});
    bar->addSubview(label);
    window->addSubview(bar);
    auto loose = box({0, 0, 50, 50}); // in no window
    auto front = box({0, 0, 50, 50});
    window->addSubview(front);
    // The bar is hidden and the window updated before the cases, so each case starts from a
    // settled screen.
    bar->setHidden(true);
    window->updateIfNeeded();

    enum class Marks { Nothing, Everything };
    // A null damage means damage over the whole screen. An empty rect means nothing changed on
    // screen, and any other rect counts as Everything.
    auto marks = [](const std::optional<Rect>& damage) {
        return !damage ? Marks::Everything : (damage->isEmpty() ? Marks::Nothing : Marks::Everything);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        Marks expected;
    };
    const Case cases[] = {
        {"new text in the hidden bar", [&] { label->setText("0:03 / 0:36"); }, Marks::Nothing},
        {"the hidden bar laid out", [&] { bar->setNeedsLayout(); }, Marks::Nothing},
        {"a view in the hidden bar moved", [&] { label->setFrame({20, 10, 100, 20}); }, Marks::Nothing},
        {"its alpha and colour", [&] { label->setAlpha(0.5); label->setBackgroundColor(Color::red()); }, Marks::Nothing},
        {"a view in no window", [&] { loose->setFrame({5, 5, 50, 50}); loose->setHidden(true); }, Marks::Nothing},
        {"the bar shown again", [&] { bar->setHidden(false); }, Marks::Everything},
        {"a view in sight brought to the front", [&] { window->bringSubviewToFront(bar.get()); }, Marks::Everything},
        {"and sent to the back", [&] { window->sendSubviewToBack(bar.get()); }, Marks::Everything},
        {"the bar hidden", [&] { bar->setHidden(true); }, Marks::Everything},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taking the damage first clears anything left from the previous case.
        DisplayGeneration::takeDamage();
        const uint64_t before = DisplayGeneration::current();
        c.change();
        // The update applies pending layout and display, so the damage taken next comes from this
        // case alone.
        window->updateIfNeeded();
        EXPECT_EQ(marks(DisplayGeneration::takeDamage()), c.expected);
        // Nor is a frame due for it: a display would wake to draw nothing.
        if (c.expected == Marks::Nothing) {
            // Changes that mark nothing also leave the display generation unchanged.
            EXPECT_EQ(DisplayGeneration::current(), before);
        }
    }
}

} // namespace
