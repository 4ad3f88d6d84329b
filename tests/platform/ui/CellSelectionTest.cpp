/*
 * Runs one selection scenario on both TableViewCell and CollectionViewCell by wrapping each in a
 * CellKind of closures over one shared cell. It checks where the selected background sits in front
 * of the background and that it fills the cell. It also checks that either highlight or selection
 * shows it, and that prepareForReuse clears both states.
 */
#include <functional>
#include <memory>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/TableViewCell.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

class CellSelectionTest : public lmtest::Fresh {};

// The two cell kinds seen through what they share.
struct CellKind {
    const char* name;
    // The cell seen as a plain View, used for frame, layout and subview checks common to both
    // kinds.
    std::shared_ptr<View> cell;
    std::function<void(bool)> select, highlight;
    std::function<void()> reuse;
    std::function<std::shared_ptr<View>()> selectedBackground;
    std::function<void(std::shared_ptr<View>)> setBackground, setSelectedBackground;
};

CellKind tableKind()
{
    auto cell = std::make_shared<TableViewCell>();
    // Each lambda captures the cell's shared_ptr by value, so the cell lives as long as any copy
    // of the CellKind. The auto-parameter lambdas convert to the std::function members.
    return {"table", cell, [cell](bool on) { cell->setSelected(on); }, [cell](bool on) { cell->setHighlighted(on); },
            [cell] { cell->prepareForReuse(); }, [cell] { return cell->selectedBackgroundView(); },
            [cell](auto v) { cell->setBackgroundView(v); }, [cell](auto v) { cell->setSelectedBackgroundView(v); }};
}

CellKind collectionKind()
{
    auto cell = std::make_shared<CollectionViewCell>();
    return {"collection", cell, [cell](bool on) { cell->setSelected(on); }, [cell](bool on) { cell->setHighlighted(on); },
            [cell] { cell->prepareForReuse(); }, [cell] { return cell->selectedBackgroundView(); },
            [cell](auto v) { cell->setBackgroundView(v); }, [cell](auto v) { cell->setSelectedBackgroundView(v); }};
}

} // namespace

TEST_F(CellSelectionTest, EitherStateShowsTheSelectedBackgroundOverTheBackgroundAndReuseHidesIt)
{
    // Each kind is copied out of the initializer list. The copies still share one cell through
    // their captured pointers.
    for (auto kind : {tableKind(), collectionKind()}) {
        SCOPED_TRACE(kind.name);
        auto background = std::make_shared<View>();
        auto selected = std::make_shared<View>();
        // The selected background is set before the background, yet the background ends up at
        // index 0, so stacking does not follow setter order.
        kind.setSelectedBackground(selected);
        kind.setBackground(background);
        kind.cell->setFrame({0, 0, 100, 40});
        kind.cell->layoutIfNeeded();
        // Layout stretches the selected background to the cell's full 100 by 40 bounds.
        EXPECT_EQ(selected->frame(), (Rect{0, 0, 100, 40}));
        EXPECT_EQ(kind.cell->subviews()[0], background) << "the background at the back";
        EXPECT_EQ(kind.cell->subviews()[1], selected) << "the selected background just over it";
        EXPECT_FALSE(selected->isUserInteractionEnabled());
        EXPECT_TRUE(selected->isHidden());

        kind.highlight(true);
        EXPECT_FALSE(selected->isHidden());
        kind.highlight(false);
        EXPECT_TRUE(selected->isHidden());
        // Once selected, ending a highlight must not hide the selected background.
        kind.select(true);
        kind.highlight(true);
        kind.highlight(false);
        EXPECT_FALSE(selected->isHidden()) << "still selected";
        // Reuse clears selection and highlight alike, hiding the selected background again.
        kind.reuse();
        EXPECT_TRUE(selected->isHidden());
        kind.highlight(true);
        EXPECT_FALSE(selected->isHidden()) << "reuse cleared the state, so a highlight shows again";
    }
}
