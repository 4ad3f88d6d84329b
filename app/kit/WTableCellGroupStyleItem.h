#pragma once

#include <memory>

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/Image.h"

// A row of a grouped list whose background shows where it sits in its group.
class WTableCellGroupStyleItem : public WTableViewCellItem {
public:
    enum Position : unsigned { Top = 1, Center = 2, Bottom = 4 };

    std::string cellClass() const override { return "WTableGroupStyleCell"; }
    unsigned position() const { return m_position; }
    void setPosition(unsigned position) { m_position = position; }

private:
    unsigned m_position = Center;
};

class WTableGroupStyleCell : public WTableViewCell {
public:
    // The stretchable group background for a position; null for any other value.
    static std::shared_ptr<ui::Image> bgImageForPosition(unsigned position);

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
};
