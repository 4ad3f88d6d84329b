#pragma once

#include <memory>

#include "app/commerce/LMCourseWapperView.h"
#include "app/commerce/LMOrderItem.h"
#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"

// The single long row of the order detail: time and state, the delivery address, the parcels
// (a tap opens parcel tracking), what was bought, the amount and a grey footer with the order
// summary. The row never shows a selection. Showing an order again replaces what was shown.
class LMOrderDetailCell : public WTableViewCell {
public:
    LMOrderDetailCell();

    const std::shared_ptr<WLabel>& timeLabel() const { return m_timeLabel; }
    const std::shared_ptr<WLabel>& statusLabel() const { return m_statusLabel; }
    const std::shared_ptr<WLabel>& nameLabel() const { return m_nameLabel; }
    const std::shared_ptr<WLabel>& mobileLabel() const { return m_mobileLabel; }
    const std::shared_ptr<WLabel>& addressLabel() const { return m_addressLabel; }
    const std::shared_ptr<WLabel>& expressLabel() const { return m_expressLabel; }
    const std::shared_ptr<ui::View>& middleLine() const { return m_middleLine; }
    const std::shared_ptr<LMCourseWapperView>& wapperView() const { return m_wapperView; }
    const std::shared_ptr<WLabel>& priceLabel() const { return m_priceLabel; }
    const std::shared_ptr<WLabel>& orderInfoLabel() const { return m_orderInfoLabel; }
    const std::shared_ptr<ui::Control>& expressControl() const { return m_expressControl; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;
    void setSelected(bool, bool) override {}
    void setHighlighted(bool, bool) override {}
    void gotoExpressDetail();

private:
    std::shared_ptr<WLabel> m_timeLabel, m_statusLabel, m_nameLabel, m_mobileLabel, m_addressLabel, m_expressLabel;
    std::shared_ptr<ui::ImageView> m_addressImageView, m_expressImageView;
    std::shared_ptr<LMCourseWapperView> m_wapperView;
    std::shared_ptr<ui::View> m_topLine, m_bottomLine, m_middleLine, m_bottomView;
    std::shared_ptr<WLabel> m_courseInfo, m_payLabel, m_priceLabel, m_orderInfoLabel;
    std::shared_ptr<ui::Control> m_expressControl;
};
