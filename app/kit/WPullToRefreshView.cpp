/*
 * Draws the pull-to-refresh header: an icon and a state label, centred side by side. setState
 * picks the label text and the icon image, lays them out at once, then animates the icon: half a
 * turn for Normal, back to upright for Pulling, and an endless spin for Loading. Any state other
 * than Loading stops the spin.
 */
#include "app/kit/WPullToRefreshView.h"

#include <cmath>
#include <limits>

#include "app/kit/UILabel+Helper.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"

namespace {
// Space between the icon and the label.
constexpr double kGap = 10;
}

WPullToRefreshView::WPullToRefreshView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clear());
    m_stateLabel = LabelHelper::labelWithFontSize(16, ui::Color::gray(0.5));
    m_iconView = std::make_shared<ui::ImageView>();
    addSubview(m_stateLabel);
    addSubview(m_iconView);
    // Called here so the label text and the icon exist from the start.
    setState(Normal);
}

void WPullToRefreshView::setState(unsigned state)
{
    m_state = state;
    // Only Loading keeps the spin; any other state clears the icon's animations.
    if (state != Loading)
        m_iconView->layer().removeAllAnimations();
    // Loading shows one image and every other state shows the other; sizeToFit then sizes the icon
    // to it.
    m_iconView->setImage(ui::Image::named(state == Loading ? "icon-75" : "icon-76"));
    m_iconView->sizeToFit();
    switch (state) {
    case Normal: m_stateLabel->setText("下拉刷新"); break;
    case Pulling: m_stateLabel->setText("松手刷新"); break;
    case Loading: m_stateLabel->setText("正在刷新"); break;
    case Failed: m_stateLabel->setText("刷新失败"); break;
    // A value outside the enum keeps the previous text.
    default: break;
    }
    setNeedsLayout();
    // Layout runs now so the label is sized to its new text before the icon animates.
    layoutIfNeeded();

    auto icon = m_iconView;
    if (state == Normal) {
        // Normal turns the icon by half a turn over 0.2 s; Pulling turns it back upright.
        ui::View::animate(0.2, [&] { icon->setTransform(ui::AffineTransform::rotation(M_PI)); });
    } else if (state == Pulling) {
        ui::View::animate(0.2, [&] { icon->setTransform(ui::AffineTransform::identity()); });
    } else if (state == Loading) {
        // Loading spins the icon from -π to π in one second and repeats forever, until the next
        // state other than Loading removes it.
        icon->layer().addAnimation(*ui::LayerAnimation::basic("transform.rotation.z", -M_PI, M_PI, 1,
                                                              std::numeric_limits<double>::infinity()),
                                   "rotation");
    }
}

void WPullToRefreshView::layoutSubviews()
{
    ui::View::layoutSubviews();
    m_stateLabel->sizeToFit();
    const double w = bounds().width();
    const double iconW = m_iconView->bounds().width(), labelW = m_stateLabel->bounds().width();
    // Width 320, icon 20, label 64 and gap 10 give left 113. The icon is centred at 123 and the
    // label at 175, so the icon spans 113 to 133 and the label 143 to 207.
    const double left = (w - (iconW + labelW + kGap)) / 2;
    const double midY = bounds().height() / 2;
    m_iconView->setCenter({left + iconW / 2, midY});
    m_stateLabel->setCenter({w - left - labelW / 2, midY});
}
