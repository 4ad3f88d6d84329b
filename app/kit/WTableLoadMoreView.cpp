/*
 * Draws the load-more footer: a grey status label centred in the view, with an activity indicator
 * to its left. setState chooses the text and whether the indicator spins.
 */
#include "app/kit/WTableLoadMoreView.h"

#include "app/kit/UILabel+Helper.h"

WTableLoadMoreView::WTableLoadMoreView(const ui::Rect& frame) : ui::View(frame)
{
    m_stateLabel = LabelHelper::labelWithFontSize(14, ui::Color::gray(0.5));
    m_indicatorView = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray);
    m_indicatorView->setHidesWhenStopped(true);
    // The indicator is sized here because layoutSubviews reads its bounds to place it.
    m_indicatorView->sizeToFit();
    addSubview(m_stateLabel);
    addSubview(m_indicatorView);
    setState(Normal);
}

void WTableLoadMoreView::setState(unsigned state)
{
    if (state == m_state)
        return;
    m_state = state;
    // Every change stops the indicator first. Only Loading starts it again, and hidesWhenStopped
    // hides it in every other state.
    m_indicatorView->stopAnimating();
    switch (state) {
    case Normal: m_stateLabel->setText("上拉加载更多"); break;
    case Pulling: m_stateLabel->setText("松手加载更多"); break;
    case Loading:
        m_stateLabel->setText("正在加载...");
        m_indicatorView->startAnimating();
        break;
    case NoMore: m_stateLabel->setText("已加载全部"); break;
    case Failed: m_stateLabel->setText("网络不给力，请检查网络！"); break;
    // Any other value leaves the previous text in place, with the indicator stopped.
    default: break;
    }
    setNeedsLayout();
}

void WTableLoadMoreView::layoutSubviews()
{
    ui::View::layoutSubviews();
    m_stateLabel->sizeToFit();
    const ui::Point mid{bounds().width() / 2, bounds().height() / 2};
    m_stateLabel->setCenter(mid);
    const double labelLeft = mid.x - m_stateLabel->bounds().width() / 2;
    // The indicator's centre is 10 points left of the label's left edge, less half the indicator's
    // width. For example, with a view 320 wide, a label 100 wide and an indicator 20 wide: the
    // label's left edge is 160 - 50 = 110, so the indicator is centred at 110 - 10 - 10 = 90.
    m_indicatorView->setCenter({labelLeft - 10 - m_indicatorView->bounds().width() / 2, mid.y});
}
