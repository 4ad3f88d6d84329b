#pragma once

#include "platform/ui/CollectionViewFlowLayout.h"

// The kit's grid: 70 by 110 point items, 10 points in from the sides, 25 points between items,
// laid out again on every change of bounds.
class WCollectionViewFlowLayout : public ui::CollectionViewFlowLayout {
public:
    WCollectionViewFlowLayout()
    {
        setItemSize({70, 110});
        setSectionInset({0, 10, 0, 10});
        setMinimumInteritemSpacing(25);
    }
    bool shouldInvalidateLayoutForBoundsChange(const ui::Rect&) const override { return true; }
};
