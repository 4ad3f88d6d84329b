#pragma once

#include <memory>

#include "app/kit/WTableViewCell.h"
#include "platform/ui/ImageView.h"

// The cell of the sample picture row: the picture fills the cell, aspect fit; a light-grey
// placeholder shows until it arrives, and a picture that had to be fetched fades in.
class WImageViewCellSample : public WTableViewCell {
public:
    WImageViewCellSample();

    const std::shared_ptr<ui::ImageView>& picView() const { return m_picView; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void prepareForReuse() override;

private:
    std::shared_ptr<ui::ImageView> m_picView;
};
