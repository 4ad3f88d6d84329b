/*
 * Shows one recharge package. The item holds a store product in an observable. The cell observes
 * that product from the item it is given, refreshes the coin image, title and price, then asks for
 * layout. Layout puts the coin at the left, the title beside it and the price right-aligned, all
 * centred vertically, over a one-pixel line at the bottom.
 */
#include "app/commerce/LMRechargeCellItem.h"

#include <cmath>
#include <cstdio>

#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(WTableViewCell, LMRechargeCell);

std::shared_ptr<LMRechargeCellItem> LMRechargeCellItem::itemWithProduct(const store::Product& product)
{
    auto item = std::make_shared<LMRechargeCellItem>();
    item->setProduct(product);
    return item;
}

std::string LMRechargeCellItem::imageNameForPrice(double price) { return std::trunc(price) < 2 ? "coin1" : "coin2"; }

std::string LMRechargeCellItem::priceText(const store::Product& product)
{
    char amount[64];
    // Always two decimals, e.g. 6 gives "6.00" and 12.5 gives "12.50"; the symbol is prepended
    // with no space.
    std::snprintf(amount, sizeof amount, "%.2f", product.price);
    return product.currencySymbol + amount;
}

LMRechargeCell::LMRechargeCell()
{
    setCellBackgroundColor(ui::Color::white());
    m_coinView = std::make_shared<ui::ImageView>();
    // The size is fixed here; layout only moves the view.
    m_coinView->setFrame({0, 0, 24, 24});
    contentView()->addSubview(m_coinView);
    m_titleLabel = std::make_shared<WLabel>();
    m_titleLabel->setFont(WSystemFont(16));
    m_titleLabel->setTextColor(ui::Color::black());
    contentView()->addSubview(m_titleLabel);
    m_priceLabel = std::make_shared<WLabel>();
    m_priceLabel->setFont(WSystemFont(16));
    m_priceLabel->setTextColor(WColorWithHex(0x09BC64));
    m_priceLabel->setTextAlignment(ui::TextAlignment::Right);
    contentView()->addSubview(m_priceLabel);
    m_line = std::make_shared<ui::View>();
    m_line->setBackgroundColor(WColorWithHex(0xCCCCCC));
    contentView()->addSubview(m_line);
}

void LMRechargeCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto package = std::dynamic_pointer_cast<LMRechargeCellItem>(item);
    // Any other item type leaves the views as they were.
    if (!package)
        return;
    observeItem(package->observeProduct(), [this](const store::Product& product) {
        m_coinView->setImage(ui::Image::named(LMRechargeCellItem::imageNameForPrice(product.price)));
        m_titleLabel->setText(product.localizedTitle);
        m_priceLabel->setText(LMRechargeCellItem::priceText(product));
        // The label sizes depend on the new text, so a product change needs a new layout.
        setNeedsLayout();
    });
}

void LMRechargeCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect content = contentView()->bounds();
    Sizes::setLeft(*m_coinView, 16);
    Sizes::setCenterY(*m_coinView, content.height() / 2);
    // Each label is sized to its current text on every layout pass before it is positioned.
    Sizes::w_sizeToFit(*m_titleLabel);
    Sizes::setLeft(*m_titleLabel, Sizes::right(*m_coinView) + 6);
    Sizes::setCenterY(*m_titleLabel, content.height() / 2);
    Sizes::w_sizeToFit(*m_priceLabel);
    Sizes::setRight(*m_priceLabel, content.width() - 16);
    Sizes::setCenterY(*m_priceLabel, content.height() / 2);
    // One device pixel thick, e.g. 0.5 points on a 2x screen, placed flush with the bottom edge.
    const double pixel = 1 / ui::Screen::main().scale();
    m_line->setFrame({0, content.height() - pixel, content.width(), pixel});
}
