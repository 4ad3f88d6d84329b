#pragma once

#include <memory>

#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/Control.h"

// A section header or footer made from an item: it holds the item's cell and is tapped as a row.
class PZtableSectionView : public ui::Control {
public:
    using ui::Control::Control;

    const std::shared_ptr<WTableViewCellItem>& sectionItem() const { return m_sectionItem; }
    void setSectionItem(std::shared_ptr<WTableViewCellItem> item) { m_sectionItem = std::move(item); }

private:
    std::shared_ptr<WTableViewCellItem> m_sectionItem;
};
