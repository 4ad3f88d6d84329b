/*
 * Combines the tab permission with every hide or show, and reports each possible showing change
 * through the callback.
 */
#include "app/catalog/LMRootNoticeBar.h"

void LMRootNoticeBar::setHidden(bool hidden)
{
    ui::Button::setHidden(hidden || !m_allowedOnTab);
    if (m_showingChanged)
        m_showingChanged();
}

void LMRootNoticeBar::setAllowedOnTab(bool allowed)
{
    m_allowedOnTab = allowed;
    setHidden(!allowed);
}

void LMRootNoticeBar::didMoveToSuperview()
{
    ui::Button::didMoveToSuperview();
    if (m_showingChanged)
        m_showingChanged();
}
