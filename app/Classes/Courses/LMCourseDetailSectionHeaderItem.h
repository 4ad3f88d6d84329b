#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/core/Observable.h"
#include "platform/core/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"

// The tab strip heading a course's schedule section: one button per title, evenly spaced, and a
// green underline under the selected one. Choosing another tab moves the underline, then reports the
// choice through didSelectIndex. Its cell is a section header, kept by its screen across
// reloads, so the underline moves only while one is on screen.
//   strip->buttonTitles.set({"课程介绍", "课程表"});
//   strip->didSelectIndex = [](int tab) { ... };
class LMCourseDetailSectionHeaderItem : public WTableViewCellItem {
public:
    core::Observable<std::vector<std::string>> buttonTitles;
    core::Observable<int> selectedIndex{0};
    std::function<void(int)> didSelectIndex;

    // Stores the tab, then moves the underline of the cell showing the strip, if any.
    void setSelectedIndex(int index);

    std::string cellClass() const override { return "LMCourseDetailSectionHeaderCell"; }
    double heightForTableView(ui::TableView&) override { return 45; }
};

class LMCourseDetailSectionHeaderCell : public WTableViewCell {
public:
    LMCourseDetailSectionHeaderCell();

    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return m_buttons; }
    const std::shared_ptr<ui::View>& bottomLine() const { return m_bottomLine; }
    double btnTotalWidth() const { return m_btnTotalWidth; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;
    void buttonAction(ui::Button& button);
    // Slides the underline to tab k in 0.3 s, then reports the strip's selected tab.
    void actionAnimation(int index);

private:
    void rebuild(const std::vector<std::string>& titles);

    std::vector<std::shared_ptr<ui::Button>> m_buttons;
    std::shared_ptr<ui::View> m_bottomLine;
    std::shared_ptr<ui::Layer> m_line;
    double m_btnTotalWidth = 0;
    std::vector<core::Subscription> m_selections;
    // What the buttons were built for.
    std::weak_ptr<LMCourseDetailSectionHeaderItem> m_builtFor;
    std::vector<std::string> m_titles;
};
