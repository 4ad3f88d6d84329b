/*
 * Shows or hides the empty page. The block is asked only while no empty view exists, and a view it
 * makes is kept and reused.
 */
#include "app/kit/WCollectionView.h"
#include "platform/core/Assert.h"

void WCollectionView::showEmptyView()
{
    LM_ASSERT_MAIN();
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
    LM_ASSERT_MAIN();
    if (m_emptyView)
        m_emptyView->setHidden(true);
}
