#pragma once

#include <memory>

#include "app/Classes/Rows/LMNoMsgCellItem.h"
#include "platform/ui/Button.h"

// The discover screen's failed load: the empty-state picture with a reload button, as high as
// the table. The button reports the item to the table screen, which reloads.
class LMIndexFailCellItem : public LMNoMsgCellItem {
public:
    std::string cellClass() const override { return "LMIndexFailCell"; }
};

class LMIndexFailCell : public LMNoMsgCell {
public:
    LMIndexFailCell();

    const std::shared_ptr<ui::Button>& reloadButton() const { return m_reloadButton; }

    void layoutSubviews() override;
    // The row itself does not react: only its button does.
    void setSelected(bool, bool) override {}
    void setHighlighted(bool, bool) override {}

private:
    std::shared_ptr<ui::Button> m_reloadButton;
};
