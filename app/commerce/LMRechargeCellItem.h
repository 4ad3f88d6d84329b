#pragma once

#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/core/Observable.h"
#include "platform/store/Product.h"
#include "platform/ui/ImageView.h"

// One coin package of the store on the recharge screen, 56 points high.
class LMRechargeCellItem : public WTableViewCellItem {
public:
    static std::shared_ptr<LMRechargeCellItem> itemWithProduct(const store::Product& product);

    const store::Product& product() const { return m_product.get(); }
    void setProduct(store::Product product) { m_product.set(std::move(product)); }
    core::Signal<store::Product> observeProduct() const { return m_product; }

    // "coin1" for a package under 2 whole units of money, else "coin2".
    static std::string imageNameForPrice(double price);
    // The currency symbol and the price with two decimals.
    static std::string priceText(const store::Product& product);

    std::string cellClass() const override { return "LMRechargeCell"; }
    double heightForTableView(ui::TableView&) override { return 56; }

private:
    core::Observable<store::Product> m_product;
};

// A coin picture, the package's title and its price at the right, over a full-width hairline.
class LMRechargeCell : public WTableViewCell {
public:
    LMRechargeCell();

    const std::shared_ptr<ui::ImageView>& coinView() const { return m_coinView; }
    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<WLabel>& priceLabel() const { return m_priceLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> m_coinView;
    std::shared_ptr<WLabel> m_titleLabel, m_priceLabel;
    std::shared_ptr<ui::View> m_line;
};
