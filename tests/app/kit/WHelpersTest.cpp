/*
 * Checks the app's small helpers against numbers worked out by hand. The helpers cover colour
 * constructors, frame accessors and fitting, stretch caps, box blur, image files with a
 * double-resolution fallback, screen coordinates, snapshots, synchronous dismissal, text defaults
 * and a strong-reference count. Each test builds its own views or images on the fresh fixture and
 * touches no shared state, so the tests can run in any order. The expected values are chosen to
 * show each helper's rounding and edge rules, so a change to one of those rules shows up as a
 * mismatch in one exact number.
 */
#include <cmath>

#include "app/kit/NSObject+ARCRetainCount.h"
#include "app/kit/UIImage+Blurry.h"
#include "app/kit/UIImage+File.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UILabel+Helper.h"
#include "app/kit/UINavigationController+IOS8.h"
#include "app/kit/UITextView+helper.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

class WHelpersTest : public lmtest::Fresh {};

TEST_F(WHelpersTest, HexAndGrayIntegersBecomeColoursOnTheZeroToOneScale)
{
    // Each case pairs a built colour with its expected channels on the 0 to 1 scale and the hex it
    // should read back as.
    struct Case {
        ui::Color made;
        double r, g, b, a;
        uint32_t hex; // the colour read back
    };
    // A channel is its 0 to 255 integer divided by 255. For example 0x09 is 9/255 = 0.035294, 0xBC
    // is 188/255 = 0.737255, gray 242 is 242/255 = 0.949020 on all three channels, and RGBA 128,
    // 1, 254 gives 0.501961, 0.003922 and 0.996078.
    const Case cases[] = {
        {WColorWithHex(0x09BC64), 0.035294, 0.737255, 0.392157, 1, 0x09BC64},
        {WColorWithHex(0xFFFFFF), 1, 1, 1, 1, 0xFFFFFF},
        {WColorWithHex(0x000000), 0, 0, 0, 1, 0x000000},
        {WColorWithHex(0xFF0000), 1, 0, 0, 1, 0xFF0000},
        {WColorWithGray(242), 0.949020, 0.949020, 0.949020, 1, 0xF2F2F2},
        {WColorWithHexAlpha(0x007AFF, 0.5), 0, 0.478431, 1, 0.5, 0x007AFF},
        {WColorWithRGBA(128, 1, 254, 0.25), 0.501961, 0.003922, 0.996078, 0.25, 0x8001FE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_NEAR(c.made.r, c.r, 1e-6);
        EXPECT_NEAR(c.made.g, c.g, 1e-6);
        EXPECT_NEAR(c.made.b, c.b, 1e-6);
        // Alpha is compared exactly, because it is passed in as a fraction rather than scaled from
        // an integer.
        EXPECT_EQ(c.made.a, c.a);
        // rgbHex leaves out alpha, so the half-transparent 0x007AFF still reads back as 0x007AFF.
        EXPECT_EQ(c.made.rgbHex(), c.hex);
    }
}

TEST_F(WHelpersTest, FrameAccessorsAndFittingAddOnePointOfWidth)
{
    auto v = std::make_shared<ui::View>();
    // From frame 10, 20 with size 100 by 40: setRight 320 puts the left edge at 320 - 100 = 220,
    // setBottom 100 puts the top at 100 - 40 = 60, and setCenterX 50 puts the left edge at 50 - 50
    // = 0. None of these changes the width.
    v->setFrame({{10, 20}, {100, 40}});
    Sizes::setRight(*v, 320);
    EXPECT_EQ(Sizes::left(*v), 220);
    Sizes::setBottom(*v, 100);
    EXPECT_EQ(Sizes::top(*v), 60);
    Sizes::setCenterX(*v, 50);
    EXPECT_EQ(Sizes::left(*v), 0);
    EXPECT_EQ(Sizes::width(*v), 100);

    auto label = LabelHelper::labelWithFontSize(15);
    label->setText("课程 course");
    const ui::Size natural = label->sizeThatFits({1e9, 1e9});
    // w_sizeToFit adds one point to the natural width. sizeToFitSize with a 20-point limit then
    // clamps the width to exactly 20.
    Sizes::w_sizeToFit(*label);
    EXPECT_DOUBLE_EQ(Sizes::width(*label), natural.width + 1);
    Sizes::sizeToFitSize(*label, {20, 1e9});
    EXPECT_DOUBLE_EQ(Sizes::width(*label), 20);

    v->addSubview(label);
    v->addSubview(std::make_shared<ui::View>());
    // v has no superview yet, so climbing the view chain finds no controller.
    EXPECT_FALSE(Sizes::viewController(*v)) << "no parent, no screen";
    auto screen = std::make_shared<ui::ViewController>();
    screen->view()->addSubview(v);
    // From label, the search climbs to v and then to screen's view, and returns the controller
    // that owns that view.
    EXPECT_EQ(Sizes::viewController(*label), screen);
    Sizes::removeAllSubviews(*v);
    EXPECT_TRUE(v->subviews().empty());
}

TEST_F(WHelpersTest, StretchCapsSitAtTheCentre)
{
    // The half of the real size decides: a 21-pixel image at scale 2 is 10.5 points wide.
    const std::pair<double, int> caps[] = {{0.5, 0}, {1, 0}, {2, 0}, {3, 1}, {10, 4}, {10.5, 5}, {11, 5}};
    // Every pair here fits ceil(side / 2) - 1: 10 gives 4, 10.5 gives ceil(5.25) - 1 = 5, 3 gives
    // 1, and anything up to 2 gives 0.
    for (auto [side, cap] : caps)
        EXPECT_EQ(Stretch::centerCap(side), cap) << side;
    // A solid colour gives a resizable image two points wide.
    auto bar = Stretch::imageWithColor(WColorWithHex(0x09BC64));
    EXPECT_TRUE(bar->isResizable());
    EXPECT_EQ(bar->size().width, 2);

    auto odd = Stretch::stretchableImageByCenter(*ui::Image::filled(ui::Color::black(), {10.5, 3.5}, 2));
    EXPECT_EQ(odd->leftCapWidth(), 5);
    EXPECT_EQ(odd->topCapHeight(), 1);
    // The right and bottom caps are what is left after the first cap and one middle point,
    // truncated: 10.5 - 5 - 1 = 4.5 reads as 4, and 3.5 - 1 - 1 = 1.5 reads as 1.
    EXPECT_EQ(Stretch::rightCapWidth(*odd), 4);
    EXPECT_EQ(Stretch::bottomCapHeight(*odd), 1);
    // The height variant caps only vertically: the left cap is 0 and the top cap is ceil(10 / 2) -
    // 1 = 4.
    auto tall = Stretch::stretchableImageByHeightCenter(*ui::Image::filled(ui::Color::black(), {10, 10}, 2));
    EXPECT_EQ(tall->leftCapWidth(), 0);
    EXPECT_EQ(tall->topCapHeight(), 4);
}

TEST_F(WHelpersTest, BlurUsesAnOddBoxOfTheLevelAndExtendsTheEdges)
{
    // The box is the level times 100, stepped down to an odd number: 0.5 gives 49, 2 gives 199 and
    // 0.1 gives 9. The levels 2.5, 0.05 and NaN all give the same 49 as 0.5.
    const std::pair<double, int> boxes[] = {{0.5, 49}, {0.37, 35}, {2, 199}, {2.5, 49}, {0.05, 49}, {NAN, 49}, {0.1, 9}};
    for (auto [level, box] : boxes)
        EXPECT_EQ(Blurry::boxSize(level), box) << level;

    // White left half, black right half, 200 x 4 pixels; a box of 49 reaches 24 pixels each way.
    ui::ImageRenderer renderer({200, 4}, true, 1);
    // Only the left 100 pixels are filled white; the right half is expected to read 0.
    renderer.context().setFillColor(ui::Color::white());
    renderer.context().fillRect({0, 0, 100, 4});
    auto blurred = Blurry::blurryImageWithBlurLevel(*renderer.image(), 0.5);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->pixelWidth(), 200);
    EXPECT_EQ(blurred->pixelHeight(), 4);
    EXPECT_EQ(blurred->scale(), 1);
    // The picture is only white and black, so the red channel times 255, rounded, stands for its
    // grey.
    const auto grey = [&](int x, int y) { return int(std::lround(blurred->pixel(x, y).r * 255)); };
    // Edges are extended, so the box of pixel 0 reaches past the left edge and still samples only
    // white; pixel 199 stays black in the same way.
    EXPECT_EQ(grey(0, 0), 255);
    EXPECT_EQ(grey(75, 3), 255);
    EXPECT_EQ(grey(100, 0), 125) << "24 of 49 samples white";
    EXPECT_EQ(grey(99, 2), 130) << "25 of 49 samples white";
    EXPECT_EQ(grey(124, 1), 0);
    EXPECT_EQ(grey(199, 3), 0);
}

TEST_F(WHelpersTest, ImageFileFallsBackToTheDoubleResolutionFileBesideIt)
{
    ASSERT_TRUE(ui::Image::filled(ui::Color::white(), {3, 3}, 1)->writePNG(home() / "icon@2x.png"));
    ASSERT_TRUE(ui::Image::filled(ui::Color::white(), {3, 3}, 1)->writePNG(home() / "plain.png"));
    auto doubled = ImageFile::pz_ImageWithContentsOfFile(home() / "icon.png");
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->scale(), 2);
    EXPECT_EQ(ImageFile::pz_ImageWithContentsOfFile(home() / "plain.png")->scale(), 1);
    EXPECT_FALSE(ImageFile::pz_ImageWithContentsOfFile(home() / "missing.png"));
}

TEST_F(WHelpersTest, ScreenPositionsAddUpTheParentsAndSubtractScrolling)
{
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect{10, 20, 300, 400});
    auto box = std::make_shared<ui::View>(ui::Rect{0, 100, 300, 300});
    auto leaf = std::make_shared<ui::View>(ui::Rect{5, 50, 40, 30});
    root->addSubview(scroll);
    scroll->addSubview(box);
    box->addSubview(leaf);
    scroll->setContentSize({300, 1000});
    scroll->setContentOffset({0, 120});

    // The tt variants add frame origins up the chain and ignore scrolling: x is 10 + 0 + 5 = 15
    // and y is 20 + 100 + 50 = 170. screenViewY subtracts the offset, giving 170 - 120 = 50.
    EXPECT_EQ(Sizes::ttScreenX(*leaf), 15);
    EXPECT_EQ(Sizes::ttScreenY(*leaf), 170);
    EXPECT_EQ(Sizes::screenViewY(*leaf), 50);
    EXPECT_EQ(Sizes::screenFrame(*leaf), (ui::Rect{15, 50, 40, 30}));
    // Relative to the scroll view only box and leaf count, and the offset is not subtracted: 0 + 5
    // and 100 + 50. A view relative to itself is at 0, 0.
    EXPECT_EQ(Sizes::offsetFromView(*leaf, scroll.get()), (ui::Point{5, 150}));
    EXPECT_EQ(Sizes::offsetFromView(*leaf, leaf.get()), (ui::Point{0, 0}));
    // A null target gives the same rect as screenFrame; with the scroll view as target the origin
    // matches offsetFromView.
    EXPECT_EQ(Sizes::convertFrameToWindow(*leaf, nullptr), (ui::Rect{15, 50, 40, 30}));
    EXPECT_EQ(Sizes::convertFrameToWindow(*leaf, scroll.get()), (ui::Rect{5, 150, 40, 30}));

    // Both searches include the starting view itself, so the scroll view finds itself. root has no
    // scroll view above it, and the tree holds no text view.
    EXPECT_EQ(Sizes::descendantOrSelfWithClass<ui::ScrollView>(root), scroll);
    EXPECT_EQ(Sizes::ancestorOrSelfWithClass<ui::ScrollView>(leaf), scroll);
    EXPECT_EQ(Sizes::ancestorOrSelfWithClass<ui::ScrollView>(scroll), scroll);
    EXPECT_FALSE(Sizes::ancestorOrSelfWithClass<ui::ScrollView>(root));
    EXPECT_FALSE(Sizes::descendantOrSelfWithClass<ui::TextView>(root));

    const ui::Rect r{10, 10, 20, 20};
    // expandedFrame grows every side by the amount, so 10, 10, 20, 20 becomes 5, 5, 30, 30; the
    // vertical and horizontal variants grow only their own axis. An input with zero width gives an
    // empty rect, not a grown one.
    EXPECT_EQ(Sizes::expandedFrame(r, 5), (ui::Rect{5, 5, 30, 30}));
    EXPECT_EQ(Sizes::expandedFrame_withVerticalOffset(r, 5), (ui::Rect{10, 5, 20, 30}));
    EXPECT_EQ(Sizes::expandedFrame_withHorizontalOffset(r, 5), (ui::Rect{5, 10, 30, 20}));
    EXPECT_EQ(Sizes::expandedFrame(ui::Rect{10, 10, 0, 20}, 5), ui::Rect());
}

TEST_F(WHelpersTest, SnapshotsOfARectangleAndAtLowResolution)
{
    auto v = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 50});
    v->setBackgroundColor(ui::Color::white());
    auto red = std::make_shared<ui::View>(ui::Rect{50, 0, 50, 50});
    red->setBackgroundColor(WColorWithHex(0xFF0000));
    v->addSubview(red);

    // The 100-point view snapshots at 200 pixels, two per point; the low-resolution version has
    // 50, half a pixel per point.
    auto whole = Sizes::imageFromView(*v);
    EXPECT_EQ(whole->pixelWidth(), 200);
    EXPECT_EQ(Sizes::imageFromViewWithLowResolution(*v)->pixelWidth(), 50);
    // The rect crops the right half, whose first pixel is the red subview. The low-resolution left
    // crop is 25 pixels wide, and its last pixel, 24, 24, is still the white background.
    auto right = Sizes::imageFromViewInRect(*v, {50, 0, 50, 50});
    EXPECT_EQ(right->size(), (ui::Size{50, 50}));
    EXPECT_EQ(right->pixel(0, 0), WColorWithHex(0xFF0000));
    auto left = Sizes::imageFromViewWithLowResolutionInRect(*v, {0, 0, 50, 50});
    EXPECT_EQ(left->pixelWidth(), 25);
    EXPECT_EQ(left->pixel(24, 24), ui::Color::white());
}

TEST_F(WHelpersTest, SyncDismissalHasEndedWhenItReturns)
{
    auto window = std::make_shared<ui::Window>();
    auto nav = std::make_shared<ui::NavigationController>();
    nav->initWithRootViewController(std::make_shared<ui::ViewController>());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->presentViewController(std::make_shared<ui::ViewController>(), false);
    ASSERT_TRUE(nav->presentedViewController());
    // The presented controller is gone as soon as the call returns, with no frames played in
    // between.
    IOS8::syncDismissViewControllerWithoutAnimation(*nav);
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(WHelpersTest, TextViewsStartClearWithTwelvePointBlackByDefault)
{
    // nullopt for size and colour gives the defaults: a clear background, the 12-point system font
    // and black text. Given values replace the defaults.
    auto plain = TextViewHelper::initWithFrame({0, 0, 100, 40}, std::nullopt, std::nullopt);
    EXPECT_EQ(plain->frame(), (ui::Rect{0, 0, 100, 40}));
    EXPECT_EQ(plain->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(plain->font(), WSystemFont(12));
    EXPECT_EQ(plain->textColor(), ui::Color::black());
    auto sized = TextViewHelper::initWithFrame({}, 15, WColorWithGray(153));
    EXPECT_EQ(sized->font(), WSystemFont(15));
    EXPECT_EQ(sized->textColor(), WColorWithGray(153));
}

TEST_F(WHelpersTest, AttributedStringDefaultsToFourteenPointBlack)
{
    auto text = WAttributedString("你好");
    // The ASSERT stops the test before the dereference below if the font attribute is missing.
    ASSERT_TRUE(text.attribute<ui::Font>(ui::attr::Font, 0));
    EXPECT_EQ(text.attribute<ui::Font>(ui::attr::Font, 0)->pointSize(), 14);
    EXPECT_EQ(*text.attribute<ui::Color>(ui::attr::ForegroundColor, 0), ui::Color::black());
    EXPECT_EQ(WParagraphStyleWithLineSpacing(6).lineSpacing, 6);
}

TEST_F(WHelpersTest, TheRetainCountCountsStrongReferencesOnly)
{
    auto screen = std::make_shared<ui::View>();
    // One owner reads 1. A copy raises the count to 2 while a weak_ptr adds nothing, a superview's
    // hold counts until removeFromSuperview, and an empty pointer reads 0.
    EXPECT_EQ(ARCRetainCount::pz_retainCount(screen), 1) << "the reference asked about is borrowed";
    {
        auto held = screen;
        std::weak_ptr<ui::View> watcher = screen;
        EXPECT_EQ(ARCRetainCount::pz_retainCount(screen), 2) << "a weak reference holds nothing";
    }
    auto parent = std::make_shared<ui::View>();
    parent->addSubview(screen);
    EXPECT_EQ(ARCRetainCount::pz_retainCount(screen), 2) << "a superview holds its subviews";
    screen->removeFromSuperview();
    EXPECT_EQ(ARCRetainCount::pz_retainCount(screen), 1);
    EXPECT_EQ(ARCRetainCount::pz_retainCount(std::shared_ptr<ui::View>()), 0);
}
