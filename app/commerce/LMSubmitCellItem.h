#pragma once

#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"

// The course row of the sign-up forms: picture, title and price from the summary reply.
//   auto course = WObject::create<LMSubmitCellItem>(reply["data"]);
class LMSubmitCellItem : public WTableViewCellItem {
public:
    std::string courseImgUrl;
    std::string courseTitle;
    // Yuan; compared with the coin balance and sent with the sign-up.
    double courseSalePrice = 0;

    // The price as its ordinary number text: 30, 29.9.
    std::string priceText() const;

    std::string cellClass() const override { return "LMSubmitCell"; }
    double heightForTableView(ui::TableView&) override { return 135; }

protected:
    void mapFields(WMapper& m) override;
};

class LMSubmitCell : public WTableViewCell {
public:
    LMSubmitCell();

    const std::shared_ptr<ui::ImageView>& imgView() const { return m_imgView; }
    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<WLabel>& feeLabel() const { return m_feeLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> m_imgView;
    std::shared_ptr<WLabel> m_titleLabel;
    std::shared_ptr<WLabel> m_feeLabel;
    std::shared_ptr<ui::Layer> m_line;
};
