/*
 * Lays out four subviews of a 320 by 80 content view from constraints written in ConstraintMaker
 * closures. It checks the resulting frames and the measured fitting height. It also checks that
 * updating a constraint changes its constant while remaking replaces the whole set.
 */
#include "platform/ui/Constraint.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {
class ConstraintTest : public lmtest::Fresh {};

std::shared_ptr<Label> label(const std::string& text, double size)
{
    auto l = std::make_shared<Label>();
    l->setFont(Font::systemFont(size));
    l->setText(text);
    return l;
}
} // namespace

TEST_F(ConstraintTest, ACellLaysOutItsRowsAndComputesItsFittingHeight)
{
    // A download row: icon left and centred, title at the top, subtitle at the bottom
    // stopping before the right margin, a wrapping note under the title.
    auto content = std::make_shared<View>(Rect{0, 0, 320, 80});
    auto icon = std::make_shared<ImageView>();
    auto title = label("课程名称", 15);
    auto note = label("说明说明说明说明说明说明说明说明说明说明说明说明说明说明说明说明说明说明", 12);
    // Zero lines lets the note wrap to as many lines as its width needs.
    note->setNumberOfLines(0);
    auto size = label("12M", 12);
    for (auto v : std::vector<std::shared_ptr<View>>{icon, title, note, size})
        content->addSubview(v);

    icon->makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(Size{24, 24});
        // Left at 20, and centred vertically in 80 points: y is (80 minus 24) divided by 2, which
        // is 28.
        make.left().equalTo(content).offset(20);
        make.centerY().equalTo(content);
    });
    title->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(content).offset(70);
        // A right offset of -20 leaves a width of 320 minus 20 minus 70, which is 230.
        make.right().equalTo(content).offset(-20);
        make.top().equalTo(content).offset(20);
    });
    note->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(title);
        // The right edge may be at most 320 minus 100, which is 220. The long text pushes it to
        // that limit, making the width 150.
        make.right().lessThanOrEqualTo(content).inset(100);
        make.top().equalTo(title->anchor(LayoutAttribute::Bottom)).offset(8);
        make.bottom().equalTo(content).offset(-20);
    });
    size->makeConstraints([&](ConstraintMaker& make) {
        // An inset of 20 on the right gives the same maxX, 300, as the bottom's offset of -20
        // gives maxY, 60.
        make.right().equalTo(content).inset(20);
        make.bottom().equalTo(content).offset(-20);
    });
    content->layoutIfNeeded();

    EXPECT_EQ(icon->frame(), (Rect{20, 28, 24, 24}));
    EXPECT_EQ(title->frame().x(), 70);
    EXPECT_EQ(title->frame().width(), 230);
    EXPECT_EQ(title->frame().y(), 20);
    // With no height constraint, the title takes its intrinsic height.
    EXPECT_DOUBLE_EQ(title->frame().height(), title->intrinsicContentSize().height);
    EXPECT_EQ(note->frame().x(), 70);
    EXPECT_EQ(note->frame().width(), 150); // up to 100 from the right
    EXPECT_DOUBLE_EQ(note->frame().y(), title->frame().maxY() + 8);
    EXPECT_DOUBLE_EQ(size->frame().maxX(), 300);
    EXPECT_DOUBLE_EQ(size->frame().maxY(), 60);
    EXPECT_DOUBLE_EQ(size->frame().width(), size->intrinsicContentSize().width);

    // The fitting height: title, gap, the note wrapped at its width, and the bottom margin.
    const double noteHeight = note->sizeThatFits({150, kUnlimited}).height;
    EXPECT_GT(noteHeight, 3 * Font::systemFont(12).lineHeight() - 1);
    const Rect before = title->frame();
    // Width is pinned at 320. Height follows the vertical chain: top 20, title, gap 8, note,
    // bottom 20.
    const Size fit = content->systemLayoutSizeFitting({320, 0});
    EXPECT_EQ(fit.width, 320);
    EXPECT_NEAR(fit.height, 20 + title->intrinsicContentSize().height + 8 + noteHeight + 20, 1e-6);
    EXPECT_EQ(title->frame(), before); // measuring leaves the frames alone

    // Constants change through the constraint or an update; remake starts over.
    auto made = icon->updateConstraints([&](ConstraintMaker& make) { make.left().equalTo(content).offset(30); });
    EXPECT_EQ(icon->constraints().size(), 4u);
    content->layoutIfNeeded();
    EXPECT_EQ(icon->frame().x(), 30);
    // Remake drops the earlier four. Insets run top, left, bottom, right: x is 2, y is 1, width is
    // 320 minus 6, height is 80 minus 4.
    icon->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(content).insets({1, 2, 3, 4}); });
    content->layoutIfNeeded();
    EXPECT_EQ(icon->frame(), (Rect{2, 1, 314, 76}));
}
