#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UILabel+Helper.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "testing/Fresh.h"

class WHelpersTest : public lmtest::Fresh {};

TEST_F(WHelpersTest, ColoursFromIntegers)
{
    const ui::Color green = WColorWithHex(0x09BC64);
    EXPECT_FLOAT_EQ(green.r, 9 / 255.0f);
    EXPECT_FLOAT_EQ(green.g, 188 / 255.0f);
    EXPECT_FLOAT_EQ(green.b, 100 / 255.0f);
    EXPECT_EQ(green.a, 1);
    EXPECT_FLOAT_EQ(WColorWithGray(242).g, 242 / 255.0f);
    EXPECT_EQ(WColorWithHexAlpha(0xFF0000, 0.5).a, 0.5);
}

TEST_F(WHelpersTest, FrameAccessorsAndFittingAddOnePointOfWidth)
{
    auto v = std::make_shared<ui::View>();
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
    Sizes::w_sizeToFit(*label);
    EXPECT_DOUBLE_EQ(Sizes::width(*label), natural.width + 1);
    Sizes::sizeToFitSize(*label, {20, 1e9});
    EXPECT_DOUBLE_EQ(Sizes::width(*label), 20);

    v->addSubview(label);
    v->addSubview(std::make_shared<ui::View>());
    EXPECT_FALSE(Sizes::viewController(*v)) << "no parent, no screen";
    auto screen = std::make_shared<ui::ViewController>();
    screen->view()->addSubview(v);
    EXPECT_EQ(Sizes::viewController(*label), screen);
    Sizes::removeAllSubviews(*v);
    EXPECT_TRUE(v->subviews().empty());
}

TEST_F(WHelpersTest, StretchCapsSitAtTheCentre)
{
    const std::pair<double, int> caps[] = {{1, 0}, {2, 0}, {3, 1}, {10, 4}, {11, 5}};
    for (auto [side, cap] : caps)
        EXPECT_EQ(Stretch::centerCap(side), cap) << side;
    auto bar = Stretch::imageWithColor(WColorWithHex(0x09BC64));
    EXPECT_TRUE(bar->isResizable());
    EXPECT_EQ(bar->size().width, 2);
}

TEST_F(WHelpersTest, AttributedStringDefaultsToFourteenPointBlack)
{
    auto text = WAttributedString("你好");
    ASSERT_TRUE(text.attribute<ui::Font>(ui::attr::Font, 0));
    EXPECT_EQ(text.attribute<ui::Font>(ui::attr::Font, 0)->pointSize(), 14);
    EXPECT_EQ(*text.attribute<ui::Color>(ui::attr::ForegroundColor, 0), ui::Color::black());
    EXPECT_EQ(WParagraphStyleWithLineSpacing(6).lineSpacing, 6);
}
