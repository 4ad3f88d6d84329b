#include "platform/ui/CellSelection.h"

namespace ui {

void CellSelection::setBackgroundView(std::shared_ptr<View> view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (m_backgroundView)
        m_cell.insertSubview(m_backgroundView, 0);
    m_cell.setNeedsLayout();
}

void CellSelection::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    if (m_selectedBackgroundView) {
        m_selectedBackgroundView->setUserInteractionEnabled(false);
        m_cell.insertSubview(m_selectedBackgroundView, m_backgroundView ? 1 : 0);
    }
    m_cell.setNeedsLayout();
}

bool CellSelection::setSelected(bool selected)
{
    if (selected == m_selected)
        return false;
    m_selected = selected;
    return true;
}

bool CellSelection::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return false;
    m_highlighted = highlighted;
    return true;
}

void CellSelection::show(bool lit)
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setHidden(!lit);
}

void CellSelection::clear()
{
    m_selected = m_highlighted = false;
    show(false);
}

void CellSelection::layout(const Rect& bounds)
{
    for (auto& v : {m_backgroundView, m_selectedBackgroundView})
        if (v)
            v->setFrame(bounds);
}

} // namespace ui
