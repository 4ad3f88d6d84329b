/*
 * Builds and runs the overlay: a rounded box holding a wheel and two labels, faded in by show and
 * out by hide. The static helpers look for HUDs among a view's direct subviews, and the last-added
 * one that is showing counts as topmost. Pending hides are cancelled through m_hideSeq, which
 * every show and hide bumps: a fade's completion or a delayed hide acts only while the counter
 * still holds the value it captured. layoutSubviews copies the stored texts into the labels and
 * sizes the box from whichever parts are shown.
 */
#include "platform/ui/ProgressHUD.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {
constexpr core::Seconds kFade = 0.3;
constexpr double kHUDMargin = 20;
constexpr double kPadding = 4;
} // namespace

ProgressHUD::ProgressHUD(const Rect& frame)
    : View(frame), m_box(std::make_shared<View>()), m_indicator(std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge)),
      m_label(std::make_shared<Label>()), m_details(std::make_shared<Label>())
{
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // Starts transparent so the first show can fade in from zero.
    setAlpha(0);
    m_box->setBackgroundColor(Color::gray(0, 0.8));
    m_box->layer().setCornerRadius(10);
    // The box never takes touches itself; whether the HUD does is decided in hitTest.
    m_box->setUserInteractionEnabled(false);
    addSubview(m_box);
    m_box->addSubview(m_indicator);
    for (auto& l : {m_label, m_details}) {
        l->setTextColor(Color::white());
        l->setTextAlignment(TextAlignment::Center);
        m_box->addSubview(l);
    }
    // Zero lets the details wrap onto as many lines as they need.
    m_details->setNumberOfLines(0);
    m_label->setFont(m_labelFont);
    m_details->setFont(m_detailsFont);
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(const std::shared_ptr<View>& view, bool animated)
{
    if (!view)
        return nullptr;
    // Covers the whole view; the flexible autoresizing mask keeps it covering when the view
    // resizes.
    auto hud = std::make_shared<ProgressHUD>(view->bounds());
    view->addSubview(hud);
    hud->show(animated);
    return hud;
}

std::vector<std::shared_ptr<ProgressHUD>> ProgressHUD::allHUDsForView(const std::shared_ptr<View>& view)
{
    std::vector<std::shared_ptr<ProgressHUD>> out;
    if (view)
        for (auto& sub : view->subviews())
            if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(sub))
                out.push_back(hud);
    return out;
}

std::shared_ptr<ProgressHUD> ProgressHUD::HUDForView(const std::shared_ptr<View>& view)
{
    auto all = allHUDsForView(view);
    // Subviews run from bottom to top, so searching from the back finds the topmost HUD. Hiding
    // HUDs have m_showing false and are skipped.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->isShowing())
            return *it;
    return nullptr;
}

bool ProgressHUD::hideHUDForView(const std::shared_ptr<View>& view, bool animated)
{
    auto hud = HUDForView(view);
    if (!hud)
        return false;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

int ProgressHUD::hideAllHUDsForView(const std::shared_ptr<View>& view, bool animated)
{
    auto all = allHUDsForView(view);
    for (auto& hud : all) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    // The count includes HUDs that were already hiding.
    return int(all.size());
}

void ProgressHUD::setMode(ProgressHUDMode mode)
{
    LM_ASSERT_MAIN();
    m_mode = mode;
    setNeedsLayout();
}

void ProgressHUD::setLabelText(const std::string& text)
{
    LM_ASSERT_MAIN();
    m_labelText = text;
    setNeedsLayout();
}

void ProgressHUD::setDetailsLabelText(const std::string& text)
{
    LM_ASSERT_MAIN();
    m_detailsText = text;
    setNeedsLayout();
}

void ProgressHUD::setLabelFont(const Font& font)
{
    LM_ASSERT_MAIN();
    m_labelFont = font;
    m_label->setFont(font);
    setNeedsLayout();
}

void ProgressHUD::setDetailsLabelFont(const Font& font)
{
    LM_ASSERT_MAIN();
    m_detailsFont = font;
    m_details->setFont(font);
    setNeedsLayout();
}

void ProgressHUD::show(bool animated)
{
    LM_ASSERT_MAIN();
    ++m_hideSeq; // a pending hide no longer applies
    m_showing = true;
    setHidden(false);
    // Only indeterminate mode runs the wheel; in text mode it stays stopped.
    if (m_mode == ProgressHUDMode::Indeterminate)
        m_indicator->startAnimating();
    if (animated)
        View::animate(kFade, [this] { setAlpha(1); });
    else
        View::performWithoutAnimation([this] { setAlpha(1); });
}

void ProgressHUD::hide(bool animated)
{
    LM_ASSERT_MAIN();
    m_showing = false;
    // Example: a fade starts with seq 5; if show runs before it ends, m_hideSeq becomes 6 and the
    // completion skips finishHide, so the HUD stays up.
    const uint64_t seq = ++m_hideSeq;
    auto done = core::guarded(selfPtr(), [this, seq](bool) {
        if (m_hideSeq == seq)
            finishHide();
    });
    if (animated) {
        View::animate(kFade, [this] { setAlpha(0); }, done);
        return;
    }
    View::performWithoutAnimation([this] { setAlpha(0); });
    // Without animation the completion runs at once, so finishHide has happened by the time hide
    // returns.
    done(true);
}

void ProgressHUD::hide(bool animated, core::Seconds delay)
{
    LM_ASSERT_MAIN();
    // m_showing stays true during the delay. A show, a hide or another delayed hide before the
    // timer fires changes m_hideSeq, and the timer then does nothing.
    const uint64_t seq = ++m_hideSeq;
    core::Timer::schedule(delay, false, core::guarded(selfPtr(), [this, seq, animated](core::Timer&) {
        if (m_hideSeq == seq)
            hide(animated);
    }));
}

void ProgressHUD::finishHide()
{
    // Holds a strong reference so the HUD stays alive through removeFromSuperview and the
    // completion block.
    auto keep = selfPtr();
    m_indicator->stopAnimating();
    setHidden(true);
    if (m_removeOnHide)
        removeFromSuperview();
    // Runs a copy, so the block may replace or clear m_completion while it runs.
    if (auto block = m_completion)
        block();
}

Rect ProgressHUD::boxFrame() const
{
    LM_ASSERT_MAIN();
    return m_box->frame();
}

std::shared_ptr<View> ProgressHUD::hitTest(Point point, const Event* event)
{
    // A hint only tells: the tap meant for the button under it must reach the button.
    if (m_mode == ProgressHUDMode::Text)
        return nullptr;
    return View::hitTest(point, event);
}

void ProgressHUD::layoutSubviews()
{
    View::layoutSubviews();
    const Rect b = bounds();
    // Text may use the width less 80 points: a 20-point margin twice on each side.
    const double maxWidth = b.width() - 4 * kHUDMargin;
    const bool wheel = m_mode == ProgressHUDMode::Indeterminate;
    m_indicator->setHidden(!wheel);
    if (m_label->text() != m_labelText)
        m_label->setText(m_labelText);
    if (m_details->text() != m_detailsText)
        m_details->setText(m_detailsText);
    Size wheelSize = wheel ? m_indicator->sizeThatFits({}) : Size{};
    Size labelSize = m_labelText.empty() ? Size{} : m_label->sizeThatFits({maxWidth, kUnlimited});
    Size detailsSize = m_detailsText.empty() ? Size{} : m_details->sizeThatFits({maxWidth, kUnlimited});
    labelSize.width = std::min(labelSize.width, maxWidth);
    detailsSize.width = std::min(detailsSize.width, maxWidth);
    double width = std::max({wheelSize.width, labelSize.width, detailsSize.width});
    double height = 0;
    int parts = 0;
    // Example: a wheel 37 tall, a label 20 tall and no details give parts = 2 and height = 37 + 20
    // + 4 = 61; the box is then 101 tall.
    for (const Size& s : {wheelSize, labelSize, detailsSize})
        if (s.height > 0) {
            height += s.height;
            ++parts;
        }
    height += kPadding * std::max(0, parts - 1);
    const Size box{width + 2 * kHUDMargin, height + 2 * kHUDMargin};
    // The box is centred in the HUD, then moved down by m_yOffset.
    m_box->setFrame({(b.width() - box.width) / 2, (b.height() - box.height) / 2 + m_yOffset, box.width, box.height});
    double y = kHUDMargin;
    auto place = [&](View& v, Size s) {
        // Empty parts take neither space nor padding.
        if (s.height <= 0)
            return;
        v.setFrame({(box.width - s.width) / 2, y, s.width, s.height});
        y += s.height + kPadding;
    };
    place(*m_indicator, wheelSize);
    place(*m_label, labelSize);
    place(*m_details, detailsSize);
}

} // namespace ui
