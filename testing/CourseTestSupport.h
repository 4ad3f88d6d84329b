#pragma once

// Shared by the course detail, download picker and download centre tests: their tab strip and
// rows as a person sees them.

#include <memory>
#include <vector>

#include "app/Classes/Courses/LMCourseDetailSectionHeaderItem.h"
#include "app/kit/WListTableViewController.h"
#include "app/kit/WTableViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "testing/UIDriver.h"

namespace coursetest {

// The tab the strip under root shows chosen (the shown strip, else the last one built), -1
// without a strip or a chosen tab.
inline std::shared_ptr<LMCourseDetailSectionHeaderCell> strip(const lmtest::UIDriver& ui, const std::shared_ptr<ui::View>& root)
{
    if (auto shown = ui.find<LMCourseDetailSectionHeaderCell>(root))
        return shown;
    auto built = lmtest::viewsIn<LMCourseDetailSectionHeaderCell>(root);
    return built.empty() ? nullptr : built.back();
}

inline int selectedTab(const lmtest::UIDriver& ui, const std::shared_ptr<ui::View>& root)
{
    auto strip = coursetest::strip(ui, root);
    if (!strip)
        return -1;
    const auto& buttons = strip->buttons();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isSelected())
            return int(i);
    return -1;
}

// A person's touch on tab index of the strip shown under root.
inline bool tapTab(lmtest::UIDriver& ui, const std::shared_ptr<ui::View>& root, size_t index)
{
    auto strip = ui.find<LMCourseDetailSectionHeaderCell>(root);
    const bool tapped = strip && index < strip->buttons().size() && ui.tap(strip->buttons()[index]);
    ui.playFramesUntilIdle();
    return tapped;
}

// The screen's bar button drawn with the named image, or null.
inline std::shared_ptr<ui::Button> barButton(ui::ViewController& screen, const std::string& image)
{
    for (const auto& item : screen.navigationItem()->rightBarButtonItems())
        if (auto b = std::dynamic_pointer_cast<ui::Button>(item->customView()); b && b->imageForState(ui::ControlState::Normal) == ui::Image::named(image))
            return b;
    return nullptr;
}

// The button under root titled so in its normal state, shown or not, or null.
inline std::shared_ptr<ui::Button> buttonTitled(const std::shared_ptr<ui::View>& root, const std::string& title)
{
    for (const auto& b : lmtest::viewsIn<ui::Button>(root))
        if (b->titleForState(ui::ControlState::Normal) == title)
            return b;
    return nullptr;
}

// The course detail's sign-up button, its download and share bar buttons; the download
// picker's download button.
inline std::shared_ptr<ui::Button> signUpButton(ui::ViewController& detail) { return buttonTitled(detail.view(), "立即报名"); }
inline std::shared_ptr<ui::Button> downloadBarButton(ui::ViewController& detail) { return barButton(detail, "download"); }
inline std::shared_ptr<ui::Button> shareBarButton(ui::ViewController& detail) { return barButton(detail, "icon_share_titlebar"); }
inline std::shared_ptr<ui::Button> pickerDownloadButton(ui::ViewController& picker) { return buttonTitled(picker.view(), "下载"); }

// The course detail's bar at the bottom: the sign-up button beside the prices; null before the
// screen's view is built.
inline std::shared_ptr<ui::View> signUpBar(ui::ViewController& detail)
{
    auto button = signUpButton(detail);
    return button ? button->superview() : nullptr;
}
inline bool signUpBarShown(ui::ViewController& detail)
{
    auto bar = signUpBar(detail);
    return bar && !bar->isHidden();
}
inline bool signUpBarHidden(ui::ViewController& detail)
{
    auto bar = signUpBar(detail);
    return bar && bar->isHidden();
}

// The course detail (or the download picker) shows a course: its header rows and the tab
// section under them, where a failed load shows one error row.
inline bool showsCourse(const WListTableViewController& screen) { return screen.items().size() == 2; }
// The items behind the rows the screen's table shows in section, in order; none when the table
// has no such section.
inline std::vector<std::shared_ptr<WTableViewCellItem>> rowItems(WTableViewController& screen, int section)
{
    std::vector<std::shared_ptr<WTableViewCellItem>> out;
    auto table = screen.tableView();
    if (!table || section < 0 || section >= table->numberOfSections())
        return out;
    for (int row = 0; row < table->numberOfRowsInSection(section); ++row)
        out.push_back(screen.objectForTableView(*table, ui::IndexPath{section, row}));
    return out;
}

// The download picker a shown course detail's download button opens, tapped as a person does;
// null when the course does not show or nothing opens.
inline std::shared_ptr<ui::ViewController> openDownloadPicker(lmtest::UIDriver& ui, const std::shared_ptr<WListTableViewController>& detail)
{
    if (!ui.playFramesUntil([&] { return showsCourse(*detail); }))
        return nullptr;
    ui.playFramesUntilIdle();
    auto stack = detail->navigationController();
    if (!stack || !ui.tap(downloadBarButton(*detail)))
        return nullptr;
    ui.playFramesUntilIdle();
    return stack->topViewController();
}

// How many of those rows are items of the class Item.
template <class Item>
size_t rowsOf(WTableViewController& screen, int section)
{
    size_t n = 0;
    for (const auto& item : rowItems(screen, section))
        n += std::dynamic_pointer_cast<Item>(item) ? 1 : 0;
    return n;
}

} // namespace coursetest
