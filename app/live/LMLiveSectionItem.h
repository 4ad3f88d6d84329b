#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/core/Observable.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"

// The two tabs under the live player: the discussion (0) and the notices (1). The cell slides
// a green underline to the tab tapped, then tells didSelectIndex; a red dot on the notices tab
// says a notice came while it was not shown.
//   auto item = std::make_shared<LMLiveSectionItem>();
//   item->setDidSelectIndex([this](int index) { selectedIndex(index); });
// Main thread.
class LMLiveSectionItem : public WTableViewCellItem {
public:
    using SelectBlock = std::function<void(int index)>;

    core::Observable<int> selectedIndex{0};
    const SelectBlock& didSelectIndex() const { return m_didSelectIndex; }
    void setDidSelectIndex(SelectBlock block) { m_didSelectIndex = std::move(block); }

    std::string cellClass() const override { return "LMLiveSectionCell"; }
    double heightForTableView(ui::TableView&) override { return 48; }

private:
    SelectBlock m_didSelectIndex;
};

class LMLiveSectionCell : public WTableViewCell {
public:
    static constexpr const char* kTitles[] = {"讨论区", "公告"};

    LMLiveSectionCell();

    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return m_buttons; }
    const std::shared_ptr<ui::View>& underline() const { return m_underline; }
    const std::shared_ptr<ui::View>& redDot() const { return m_redDot; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    // Shown only while the notices are not the selected tab.
    void setHasNew(bool hasNew);
    void buttonAction(ui::Button& button);
    void layoutSubviews() override;

private:
    int selected() const;
    ui::Rect underlineFrame() const;

    std::vector<std::shared_ptr<ui::Button>> m_buttons;
    std::shared_ptr<ui::View> m_underline;
    std::shared_ptr<ui::View> m_redDot;
    std::shared_ptr<ui::Layer> m_line;
};
