#include "platform/ui/CollectionViewCell.h"

namespace ui {

CollectionViewCell::CollectionViewCell(const Rect& frame) : CollectionReusableView(frame)
{
    m_contentView = std::make_shared<View>(bounds());
    addSubview(m_contentView);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (m_backgroundView)
        insertSubview(m_backgroundView, 0);
    setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    if (m_selectedBackgroundView) {
        m_selectedBackgroundView->setUserInteractionEnabled(false);
        insertSubviewBelow(m_selectedBackgroundView, m_contentView.get());
    }
    updateSelectionLook();
    setNeedsLayout();
}

void CollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    updateSelectionLook();
}

void CollectionViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    updateSelectionLook();
}

void CollectionViewCell::updateSelectionLook()
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setHidden(!(m_selected || m_highlighted));
}

void CollectionViewCell::prepareForReuse()
{
    CollectionReusableView::prepareForReuse();
    m_selected = m_highlighted = false;
    updateSelectionLook();
}

void CollectionViewCell::layoutSubviews()
{
    CollectionReusableView::layoutSubviews();
    for (auto& v : {m_contentView, m_backgroundView, m_selectedBackgroundView})
        if (v)
            v->setFrame(bounds());
}

} // namespace ui
