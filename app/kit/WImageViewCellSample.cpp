/*
 * Fills the sample picture cell. The constructor builds one image view over the content view.
 * setTableViewCellItem shows the item's picture from the web-image cache at once, or shows a
 * placeholder and loads it with a fade-in. prepareForReuse puts the placeholder back. Loads hold
 * the cell weakly and check on arrival that it still shows the same address.
 */
#include "app/kit/WImageViewCellSample.h"

#include "app/kit/WImageViewCellItemSample.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebImage.h"

// Registered by the same name that WImageViewCellItemSample::cellClass() answers.
LM_REGISTER_CLASS(WTableViewCell, WImageViewCellSample);

namespace {
std::shared_ptr<ui::Image> loadingPlaceholder()
{
    static const auto image = ui::Image::filled(ui::Color::lightGray());
    return image;
}
std::shared_ptr<ui::Image> reusePlaceholder()
{
    static const auto image = ui::Image::filled(ui::Color::lightGray());
    return image;
}
} // namespace

WImageViewCellSample::WImageViewCellSample()
{
    m_picView = std::make_shared<ui::ImageView>(contentView()->bounds());
    m_picView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    m_picView->setContentMode(ui::ContentMode::ScaleAspectFit);
    contentView()->addSubview(m_picView);
}

void WImageViewCellSample::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto sample = std::dynamic_pointer_cast<WImageViewCellItemSample>(item);
    if (!sample)
        return;
    // The item keeps only a weak reference back to this cell.
    sample->setCell(std::static_pointer_cast<WImageViewCellSample>(selfPtr()));
    const std::string url = sample->imageURL();
    // A cached picture is shown at once, without the fade.
    if (auto image = ui::WebImage::cached(url)) {
        m_picView->setImage(image);
        return;
    }
    m_picView->setImage(loadingPlaceholder());
    auto weak = weakSelf<WImageViewCellSample>();
    ui::WebImage::load(url, [weak, url](std::shared_ptr<ui::Image> image) {
        auto self = weak.lock();
        auto shown = self ? std::dynamic_pointer_cast<WImageViewCellItemSample>(self->tableViewCellItem()) : nullptr;
        // The cell may show another row by now.
        if (!image || !shown || shown->imageURL() != url)
            return;
        self->m_picView->setImage(image);
        self->m_picView->setAlpha(0);
        ui::View::animate(0.3, [self] { self->m_picView->setAlpha(1); });
    });
}

void WImageViewCellSample::prepareForReuse()
{
    WTableViewCell::prepareForReuse();
    m_picView->setImage(reusePlaceholder());
    // Resets alpha in case a fade-in was still running when the cell was reused.
    m_picView->setAlpha(1);
}
