/*
 * Manages a cell's background view, its selected-background view and its selected and highlighted
 * flags. The owning cell calls setSelected or setHighlighted, then calls show with isLit to update
 * what is visible, and calls layout from its own layoutSubviews.
 */
#include "platform/ui/CellSelection.h"
#include "platform/core/Assert.h"

namespace ui {

void CellSelection::setBackgroundView(std::shared_ptr<View> view)
{
    LM_ASSERT_MAIN();
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (m_backgroundView)
        m_cell.insertSubview(m_backgroundView, 0);
    m_cell.setNeedsLayout();
}

void CellSelection::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    LM_ASSERT_MAIN();
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    if (m_selectedBackgroundView) {
        m_selectedBackgroundView->setUserInteractionEnabled(false);
        // Index 1, when a background exists, places the selected background just above it and
        // still under the content.
        m_cell.insertSubview(m_selectedBackgroundView, m_backgroundView ? 1 : 0);
    }
    m_cell.setNeedsLayout();
}

bool CellSelection::setSelected(bool selected)
{
    LM_ASSERT_MAIN();
    if (selected == m_selected)
        return false;
    m_selected = selected;
    return true;
}

bool CellSelection::setHighlighted(bool highlighted)
{
    LM_ASSERT_MAIN();
    if (highlighted == m_highlighted)
        return false;
    m_highlighted = highlighted;
    return true;
}

void CellSelection::show(bool lit)
{
    LM_ASSERT_MAIN();
    // Without a selected background, lighting the cell changes nothing on screen.
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setHidden(!lit);
}

void CellSelection::clear()
{
    LM_ASSERT_MAIN();
    m_selected = m_highlighted = false;
    show(false);
}

void CellSelection::layout(const Rect& bounds)
{
    LM_ASSERT_MAIN();
    for (auto& v : {m_backgroundView, m_selectedBackgroundView})
        if (v)
            v->setFrame(bounds);
}

} // namespace ui
