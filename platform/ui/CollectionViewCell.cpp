/*
 * A collection cell that keeps its content view and both background views sized to its bounds. It
 * hands its selection state to a CellSelection and re-shows the selected background after each
 * state change.
 */
#include "platform/ui/CollectionViewCell.h"
#include "platform/core/Assert.h"

namespace ui {

CollectionViewCell::CollectionViewCell(const Rect& frame) : CollectionReusableView(frame)
{
    m_contentView = std::make_shared<View>(bounds());
    addSubview(m_contentView);
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    LM_ASSERT_MAIN();
    m_selection.setSelectedBackgroundView(std::move(view));
    // Applies the current lit state to the new view right away.
    m_selection.show(m_selection.isLit());
}

void CollectionViewCell::setSelected(bool selected)
{
    LM_ASSERT_MAIN();
    m_selection.setSelected(selected);
    m_selection.show(m_selection.isLit());
}

void CollectionViewCell::setHighlighted(bool highlighted)
{
    LM_ASSERT_MAIN();
    m_selection.setHighlighted(highlighted);
    m_selection.show(m_selection.isLit());
}

void CollectionViewCell::prepareForReuse()
{
    LM_ASSERT_MAIN();
    CollectionReusableView::prepareForReuse();
    // Drops the state left by the previous item.
    m_selection.clear();
}

void CollectionViewCell::layoutSubviews()
{
    CollectionReusableView::layoutSubviews();
    // Content and backgrounds all fill the cell's bounds.
    m_contentView->setFrame(bounds());
    m_selection.layout(bounds());
}

} // namespace ui
