#pragma once

// Shared by the course detail, download picker and download centre tests: their tab strip as a
// person sees it.

#include <memory>

#include "app/Classes/Courses/LMCourseDetailSectionHeaderItem.h"
#include "testing/UIDriver.h"

namespace coursetest {

// The tab the strip under root shows chosen (the shown strip, else the last one built), -1
// without a strip or a chosen tab.
inline int selectedTab(const lmtest::UIDriver& ui, const std::shared_ptr<ui::View>& root)
{
    auto strip = ui.find<LMCourseDetailSectionHeaderCell>(root);
    if (!strip) {
        auto built = lmtest::viewsIn<LMCourseDetailSectionHeaderCell>(root);
        strip = built.empty() ? nullptr : built.back();
    }
    if (!strip)
        return -1;
    const auto& buttons = strip->buttons();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isSelected())
            return int(i);
    return -1;
}

} // namespace coursetest
