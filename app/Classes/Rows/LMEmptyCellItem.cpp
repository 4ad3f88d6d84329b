/*
 * Registers the two spacer cells under the names their items return and gives them plain
 * background views that always fill the cell.
 */
#include "app/Classes/Rows/LMEmptyCellItem.h"

#include "platform/core/ClassRegistry.h"

LM_REGISTER_CLASS(WTableViewCell, LMEmptyCell);
LM_REGISTER_CLASS(WTableViewCell, LMCustomEmptyCell);

LMEmptyCell::LMEmptyCell()
{
    setBackgroundView(std::make_shared<ui::View>());
    setSelectedBackgroundView(std::make_shared<ui::View>());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

void LMEmptyCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    // Both views are resized on every layout, so they cover the cell at any row height.
    backgroundView()->setFrame(bounds());
    selectedBackgroundView()->setFrame(bounds());
}
