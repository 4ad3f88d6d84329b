#include "app/kit/WCollectionView.h"

void WCollectionView::showEmptyView()
{
    if (!m_emptyView && m_emptyViewBlock)
        m_emptyView = m_emptyViewBlock(*this);
    if (!m_emptyView)
        return;
    addSubview(m_emptyView);
    m_emptyView->setHidden(false);
    m_emptyView->setFrame(bounds());
}

void WCollectionView::hideEmptyView()
{
    if (m_emptyView)
        m_emptyView->setHidden(true);
}
