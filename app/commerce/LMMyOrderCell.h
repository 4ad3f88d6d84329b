#pragma once

#include <memory>

#include "app/commerce/LMCourseWapperView.h"
#include "app/commerce/LMOrderItem.h"
#include "app/kit/LMRequestGate.h"
#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"

// The card of one order in my orders: order time and state, what was bought with its price, and
// the actions the state allows: follow the parcels of a paid order, continue paying or cancel an
// unpaid one. Paying takes study coins (a short balance opens the recharge screen); cancelling
// asks a survey first, and a tap beside the survey closes it without cancelling. After a payment
// or a cancel the card tells the list "refresh".
// An alert acts on the order the card showed when the alert came up, whatever the card shows by
// the time it is answered. Main thread only.
class LMMyOrderCell : public WTableViewCell, public ui::AlertViewDelegate {
public:
    LMMyOrderCell();

    const std::shared_ptr<WLabel>& timeLabel() const { return m_timeLabel; }
    const std::shared_ptr<WLabel>& statusLabel() const { return m_statusLabel; }
    const std::shared_ptr<ui::Button>& expressInfoButton() const { return m_expressInfoButton; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return m_cancelButton; }
    const std::shared_ptr<ui::Button>& continueButton() const { return m_continueButton; }
    const std::shared_ptr<LMCourseWapperView>& wapperView() const { return m_wapperView; }
    const std::shared_ptr<ui::AlertView>& cancelAlertView() const { return m_cancelAlertView; }
    const std::shared_ptr<ui::AlertView>& continueAlertView() const { return m_continueAlertView; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void prepareForReuse() override;
    void layoutSubviews() override;

    void continuePay();
    void cancelOrder();
    void alertView_clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
    void alertView_didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
    // Closes the survey, cancelling nothing, when the tap lies outside it.
    void tapRound(ui::GestureRecognizer& recognizer);

private:
    std::shared_ptr<LMOrderItem> order() const;
    void hint(const std::string& text);
    void submit(const std::shared_ptr<LMOrderItem>& order);
    void sendCancel(const std::shared_ptr<LMOrderItem>& order);
    void answerSurvey(const std::shared_ptr<LMOrderItem>& order, int choice);
    void refreshList(const std::shared_ptr<LMOrderItem>& order);
    void removeTapRound();

    std::shared_ptr<WLabel> m_timeLabel;
    std::shared_ptr<WLabel> m_statusLabel;
    std::shared_ptr<ui::Button> m_expressInfoButton;
    std::shared_ptr<ui::Button> m_cancelButton;
    std::shared_ptr<ui::Button> m_continueButton;
    // The survey fetch and the payment each go once until answered.
    LMRequestGate m_fetchingSurvey, m_paying;
    std::shared_ptr<ui::View> m_topLine;
    std::shared_ptr<ui::View> m_bottomLine;
    std::shared_ptr<LMCourseWapperView> m_wapperView;
    std::shared_ptr<ui::AlertView> m_cancelAlertView;
    std::shared_ptr<ui::AlertView> m_continueAlertView;
    // The orders the two alerts were shown for.
    std::shared_ptr<LMOrderItem> m_cancelOrder;
    std::shared_ptr<LMOrderItem> m_continueOrder;
    std::shared_ptr<ui::TapGestureRecognizer> m_tapRound;
};
