#include "app/kit/WTableEmptyView.h"

#include "app/kit/UILabel+Helper.h"
#include "app/kit/WHelpers.h"

WTableEmptyView::WTableEmptyView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(WColorWithGray(239));
    m_label = LabelHelper::labelWithFontSize(16);
    m_label->setNumberOfLines(0);
    m_label->setTextAlignment(ui::TextAlignment::Center);
    addSubview(m_label);
}

void WTableEmptyView::setMsg(const std::string& msg)
{
    m_msg = msg;
    m_label->setText(msg);
    setNeedsLayout();
}

void WTableEmptyView::layoutSubviews()
{
    ui::View::layoutSubviews();
    const ui::Size fit = m_label->sizeThatFits(bounds().size);
    m_label->setBounds({{0, 0}, fit});
    // The view's own centre as its parent sees it: the message sits in the middle when the
    // view fills its parent from the top.
    m_label->setCenter(center());
}
